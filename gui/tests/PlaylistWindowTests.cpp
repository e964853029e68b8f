// The playlist window: its fields, sort order, image-set rule and undo stacks as tables; and a
// window of a test skin on a private X server over the core's playlist "default" of 1,000 entries,
// driven with XTest as a user would: the picture, Delete, Ctrl+Z and Ctrl+Y, eleven removals, a
// heading click that sorts by track number, a drag refused while sorted, the scroll bar dragged,
// wheeled and paged; two windows at once sharing ":playlistwin".
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "gui/IApplication.h"
#include "gui/IComponentWindow.h"
#include "gui/IQuarnGui.h"
#include "gui/windows/PlaylistFields.h"
#include "gui/windows/PlaylistUndo.h"
#include "gui/windows/PlaylistWindow.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/Time.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/PlayerHome.h"
#include "testsupport/core/PlayingCore.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"
#include "toolkit/ITable.h"
#include "core/mediacore/IMediaCore.h"
#include "core/scriptobjects/IScriptRegistryContainer.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"
#include "zb_test_paths.h"

namespace {

using testsupport::Narrow;
using testsupport::Wide;

const testsupport::PlayerHome& g_home = testsupport::ThePlayerHome();

PlaylistItemInfo Entry(const std::string& url, const std::string& title, float seconds, DurationType type,
                       const std::string& track) {
  PlaylistItemInfo item;
  item.SetUrl(Wide(url));
  if (!title.empty()) item.SetTitle(Wide(title));
  if (type != DurationType::kNone) {
    item.SetDuration(seconds);
    item.SetDurationType(type);
  }
  if (!track.empty()) item.AddToken(Wide("TRACK"), Wide(track));
  return item;
}

TEST(PlaylistFields, TheTextsOfAnEntrysFields) {
  const PlaylistItemInfo a = Entry("file:///music/Best.Of.mp3", "", 3599.6f, DurationType::kVerified, "07");
  const PlaylistItemInfo b = Entry("http://host/stream", "Radio", 0, DurationType::kInfinite, "");
  const PlaylistItemInfo c = Entry("C:\\music\\song.wav", "Song", 75, DurationType::kEstimate, "");
  struct Case {
    const PlaylistItemInfo* item;
    const char* column;
    int32_t position;
    const char* text;
  };
  const Case cases[] = {
      {&a, "#", 4, "5"},          {&a, "#", -1, "0"},          {&a, "File", 0, "Best.Of.mp3"},
      {&a, "name", 0, "Best.Of.mp3"}, {&c, "Name", 0, "Song"},   {&a, "Time", 0, "1:00:00"},
      {&c, "Time", 0, "~01:15"},  {&b, "Time", 0, "infinite"}, {&a, "Track", 0, "07"},
      {&b, "Track", 0, ""},       {&a, "Extension", 0, ".Of.mp3"}, {&b, "Extension", 0, ""},
      {&c, "File", 0, "song.wav"}, {&a, "Unknown", 0, ""},
  };
  for (const Case& k : cases)
    EXPECT_EQ(k.text, Narrow(gui::PlaylistFieldText(Wide(k.column), *k.item, k.position))) << k.column;
  EXPECT_EQ("00:59", Narrow(gui::PlaylistTimeText(59.4)));
  EXPECT_EQ("01:00", Narrow(gui::PlaylistTimeText(59.5)));
}

TEST(PlaylistFields, TrackNumbersSortAsNumbersAndEmptyTextsLast) {
  std::vector<PlaylistItemInfo> items;
  for (const char* track : {"10", "", "9", "2", "0x10", "2b", "2A"})
    items.push_back(Entry("file:///t.mp3", "", 0, DurationType::kNone, track));
  std::vector<const PlaylistItemInfo*> order;
  for (const PlaylistItemInfo& item : items) order.push_back(&item);
  std::stable_sort(order.begin(), order.end(), [](const PlaylistItemInfo* x, const PlaylistItemInfo* y) {
    return gui::ComparePlaylistFields(Wide("Track"), *x, *y) < 0;
  });
  std::vector<std::string> tracks;
  for (const PlaylistItemInfo* item : order) tracks.push_back(Narrow(gui::PlaylistFieldText(Wide("Track"), *item, 0)));
  EXPECT_EQ((std::vector<std::string>{"2", "2A", "2b", "9", "10", "0x10", ""}), tracks);

  const PlaylistItemInfo shorter = Entry("file:///a.mp3", "", 30, DurationType::kVerified, "");
  const PlaylistItemInfo longer = Entry("file:///b.mp3", "", 200, DurationType::kEstimate, "");
  const PlaylistItemInfo none = Entry("file:///c.mp3", "", 500, DurationType::kUnknown, "");
  EXPECT_LT(gui::ComparePlaylistFields(Wide("time"), shorter, longer), 0);
  EXPECT_LT(gui::ComparePlaylistFields(Wide("Time"), none, shorter), 0) << "no known length counts as 0";
}

TEST(PlaylistFields, RowsAlternateTheirStylesRowByRow) {
  struct Case {
    int32_t index, count;
    gui::ImageSetStyle style;
  };
  const Case cases[] = {{0, 6, gui::kSetFirst}, {1, 6, gui::kSetEven},     {2, 6, gui::kSetNormal},
                        {3, 6, gui::kSetEven},  {4, 6, gui::kSetNormal},   {5, 6, gui::kSetLastEven},
                        {4, 5, gui::kSetLast},  {0, 1, gui::kSetFirst}};
  for (const Case& c : cases) EXPECT_EQ(c.style, gui::ImageSetStyleAt(c.index, c.count)) << c.index << " of " << c.count;
}

TEST(PlaylistUndo, TenRecordsAreKeptAndANewActionClearsTheRedoStack) {
  gui::PlaylistUndoStacks stacks;
  for (PlaylistUID id = 1; id <= 11; ++id) {
    auto record = std::make_unique<gui::PlaylistUndoRecord>();
    record->ids.Append(id);
    stacks.Push(std::move(record));
  }
  EXPECT_EQ(10u, stacks.UndoCount());
  std::unique_ptr<gui::PlaylistUndoRecord> newest = stacks.PopUndo();
  ASSERT_TRUE(newest);
  EXPECT_EQ(11u, newest->ids[0]);
  stacks.PushRedo(std::move(newest));
  EXPECT_EQ(1u, stacks.RedoCount());
  stacks.Push(std::make_unique<gui::PlaylistUndoRecord>());
  EXPECT_EQ(0u, stacks.RedoCount());
  for (int i = 0; i < 10; ++i) stacks.PopUndo();
  EXPECT_FALSE(stacks.PopUndo()) << "the oldest (id 1) went when the eleventh came";
}

// A window of 400 x 300 at (40, 40): the table 16 px headings, then 16 px rows; a scroll bar 12 px
// thick in the set's own look while the rows overflow.
const std::string kSkin = widgettest::ZmlText(R"(
<windowtype name="Playlist" uid="09234CE2-064B-4AC6-BB5C-A0CBE7795402"/>
<imagestyle name="row"><color_fill color="#FF202830"/></imagestyle>
<imagestyle name="row_even"><color_fill color="#FF283440"/></imagestyle>
<imagestyle name="selected"><color_fill color="#FF3A6EA5"/></imagestyle>
<imagestyle name="current"><color_rect color="#FFFFD000" filled="false"/></imagestyle>
<imagestyle name="heading"><color_fill color="#FF505860"/></imagestyle>
<imagestyle name="sortheading"><color_fill color="#FF2E8B57"/></imagestyle>
<imagestyle name="contents"><color_fill color="#FF101418"/></imagestyle>
<imagestyle name="track"><color_fill color="#FF303840"/></imagestyle>
<imagestyle name="thumb"><color_fill color="#FF8090A0"/></imagestyle>
<imagestyle name="arrow"><color_fill color="#FF5A6878"/></imagestyle>
<property name="ZB2_PlaylistWindow" img_row="row" img_row_even="row_even" img_selectedrow="selected"
          img_currentrow="current" img_currentselectedrow="selected" img_header="heading"
          img_sortheader="sortheading" img_content_background="contents" font_item_color="#FFE0E0E0"
          font_header_color="#FFFFFFFF">
  <Scrollbar img_background="track" img_bar="thumb" img_upbutton="arrow" img_downbutton="arrow"
             pixel_scrollbarthickness="12"/>
</property>
<window name="list" type="Playlist" offset="40,40,440,340"/>
<window name="second" type="Playlist" offset="460,40,760,240"/>
)");

std::string ShotFolder() { return std::string(ZB_BINARY_DIR) + "/tests/playlist_window_shots"; }

void ExpectLikeReference(const testsupport::PngPicture& picture, const std::string& name) {
  testsupport::ExpectLikeReferenceFile(picture, std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/" + name + ".png",
                                       ShotFolder() + "/" + name + ".png", 8);
}

class PlaylistWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_playing.Open("default", "default"));
    QorClient::CreateInstance(CLSID_Zimbrel2, IID_Application, m_gui.Out(), nullptr);
    ASSERT_TRUE(m_gui);
    PlaylistItemInfoList items;
    for (int i = 0; i < 1000; ++i) {
      char url[64], title[32];
      std::snprintf(url, sizeof url, "file:///music/track%04d.mp3", i);
      std::snprintf(title, sizeof title, "Song %04d", i);
      PlaylistItemInfo* item = items.AppendNew();
      *item = Entry(url, title, float(60 + i % 300), DurationType::kVerified, std::to_string(1000 - i));
      item->SetArtist(Wide(i % 2 ? "Band" : "Choir"));
    }
    ASSERT_EQ(kOk, m_playing.playlist->AddItems(items, kAfterLast, nullptr));
    // The columns: "#", then Name and Track.
    QorPtr<IPrefs> prefs;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr));
    ASSERT_EQ(kOk, prefs->OpenSection(W(u"zimbrel/gui/quarn/playlistview"), true));
    StringArray<unsigned short> names;
    names.Append(Wide("Name"));
    names.Append(Wide("Track"));
    ASSERT_EQ(kOk, prefs->SetStringWList(W(u"ColumnNames"), names));
    ASSERT_EQ(kOk, m_skin.Load(kSkin));
  }
  void TearDown() override { m_playing.Close(); }

  std::vector<PlaylistUID> Order() {
    PlaylistUIDList ids;
    uint32_t version = 0;
    m_playing.playlist->GetCurrentList(&ids, &version);
    return std::vector<PlaylistUID>(ids.begin(), ids.end());
  }
  // The row at display place p, on the screen.
  void ClickRow(testsupport::FakeInput& input, int p) {
    input.MoveTo(40 + 100, 40 + 16 + p * 16 + 8);
    input.Click(1);
  }

  // A window of the skin, shown with its 1,000 rows.
  struct Shown {
    QorPtr<IElement> top;
    unsigned long window = 0;
    gui::PlaylistWindow* playlist = nullptr;
    QorPtr<ITable> table;
  };
  Shown Open(const char* name) {
    Shown s;
    s.top = m_skin.Open(name, "Playlist");
    s.window = s.top ? widgettest::WaitUntilShown(s.top.Get()) : 0;
    s.playlist = s.window ? gui::PlaylistWindow::From(s.top.Get()) : nullptr;
    if (s.playlist) s.table = s.playlist->Table();
    if (!s.table || !testsupport::WaitUntil([&] { return s.table->GetRowCount() == 1000; })) s.table.Reset();
    return s;
  }

  QorPtr<IQorObject> m_gui;
  testsupport::PlayingCore m_playing;
  widgettest::Skin m_skin;
};

TEST_F(PlaylistWindowTest, DeleteUndoRedoAndSortingOnAThousandEntries) {
  const std::vector<PlaylistUID> start = Order();
  ASSERT_EQ(1000u, start.size());
  widgettest::WithGuiLoop([&] {
    const Shown shown = Open("list");
    ASSERT_TRUE(shown.table);
    const QorPtr<IElement>& top = shown.top;
    const unsigned long window = shown.window;
    gui::PlaylistWindow* playlist = shown.playlist;
    const QorPtr<ITable>& table = shown.table;
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());

    // Rows 2 to 4 selected: a click, then a click with Shift.
    ClickRow(input, 2);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return table->GetCursorKey() == start[2]; }));
    input.Key(XK_Shift_L, true);
    ClickRow(input, 4);
    input.Key(XK_Shift_L, false);
    TArray<uint32_t> selected;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      selected.RemoveAll();
      table->GetSelectedKeys(&selected);
      return selected.Count() == 3;
    }));
    platform::SleepMs(300);
    ExpectLikeReference(widgettest::Screenshot(window), "playlist_window");

    // The script methods see the cursor and the selection, and refuse what is not shown.
    const auto id = [&](int i) { return std::to_string(start[size_t(i)]); };
    EXPECT_EQ(id(4), widgettest::RunScript(top.Get(), "return(GetCurrentItem());"));
    EXPECT_EQ("{" + id(2) + "," + id(3) + "," + id(4) + "}", widgettest::RunScript(top.Get(), "return(GetSelection());"));
    EXPECT_EQ("(failed)", widgettest::RunScript(top.Get(), "return(SetCurrentItem(4000000000));"));
    EXPECT_EQ("(failed)", widgettest::RunScript(top.Get(), "return(ScrollToItem(" + id(9) + ", \"middle\"));"));
    EXPECT_EQ("", widgettest::RunScript(top.Get(), "return(ScrollToItem(" + id(9) + ", \"TOP\"));"));
    EXPECT_EQ("(failed)", widgettest::RunScript(top.Get(), "return(SetSelection({" + id(1) + ", 4000000000}));"));
    EXPECT_EQ("", widgettest::RunScript(top.Get(), "return(SetSelection({" + id(2) + "," + id(3) + "," + id(4) + "}));"));
    EXPECT_EQ("", widgettest::RunScript(top.Get(), "return(ScrollToItem(" + id(0) + ", \"top\"));"));
    // A display window shows it as the centre, titled "Playlist".
    QorPtr<IComponentWindow> component;
    ASSERT_EQ(kOk, top->QueryInterface(IID_ComponentWindow, component.Out(), true, nullptr));
    TString<unsigned short> title;
    component->GetTitle(&title);
    int32_t border[4] = {-1, -1, -1, -1};
    component->GetBorderOffsets(border);
    EXPECT_EQ("Playlist", Narrow(title));
    EXPECT_EQ(kComponentCentre, component->GetKind());
    EXPECT_EQ(0, component->GetSize());
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), std::vector<int32_t>(border, border + 4));

    input.Tap(XK_Delete);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Order().size() == 997 && table->GetRowCount() == 997; }));
    std::vector<PlaylistUID> removed = start;
    removed.erase(removed.begin() + 2, removed.begin() + 5);
    EXPECT_EQ(removed, Order());
    // The removal is recorded for undo once the playlist has carried it out (the rows may show it
    // a moment before).
    EXPECT_TRUE(testsupport::WaitUntil([&] { return playlist->UndoCount() == 1u; })) << playlist->UndoCount();

    input.Key(XK_Control_L, true);
    input.Tap(XK_z);
    input.Key(XK_Control_L, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Order().size() == 1000 && table->GetRowCount() == 1000; }));
    EXPECT_EQ(start, Order()) << "back in place with the same IDs";
    EXPECT_EQ(1u, playlist->RedoCount());

    input.Key(XK_Control_L, true);
    input.Tap(XK_y);
    input.Key(XK_Control_L, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Order().size() == 997; }));
    EXPECT_EQ(removed, Order());

    // Ten more removals of the top row: ten records stay.
    for (int i = 0; i < 10; ++i) {
      const size_t before = Order().size();
      ClickRow(input, 0);
      ASSERT_TRUE(testsupport::WaitUntil([&] { return table->GetCursorKey() == Order()[0]; }));
      input.Tap(XK_Delete);
      ASSERT_TRUE(testsupport::WaitUntil([&] { return Order().size() == before - 1; })) << i;
    }
    EXPECT_EQ(gui::PlaylistUndoStacks::kDepth, playlist->UndoCount());
    EXPECT_EQ(0u, playlist->RedoCount());

    // A click on the "Track" heading (the last column, at the right edge) sorts by track number:
    // the tracks count down from 1000, so the last entry (track 1) comes first and the one before
    // it (track 2) second, where a sort by text would put track 10 there.
    const std::vector<PlaylistUID> now = Order();
    input.MoveTo(40 + 400 - 12 - 12, 40 + 8);
    input.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return table->DisplayIndexOfKey(now.back()) == 0; }));
    EXPECT_EQ(1, table->DisplayIndexOfKey(now[now.size() - 2]));
    EXPECT_EQ(2, table->DisplayIndexOfKey(now[now.size() - 3]));
    EXPECT_EQ(int(now.size()) - 1, table->DisplayIndexOfKey(now[0])) << "track 987 of the first entry last";
    // The sorted heading shows its sort style once the headings are drawn again.
    ASSERT_TRUE(widgettest::WaitUntilShowing(window, 400 - 12 - 40, 8, 0x2E8B57));
    platform::SleepMs(300);
    ExpectLikeReference(widgettest::Screenshot(window), "playlist_window_sorted");

    // A drag while sorted is refused: the order stays.
    const std::vector<PlaylistUID> sortedOrder = Order();
    input.MoveTo(40 + 100, 40 + 16 + 8);
    input.Button(1, true);
    for (int y = 0; y < 80; y += 8) input.MoveTo(40 + 100, 40 + 16 + 8 + y);
    input.Button(1, false);
    platform::SleepMs(300);
    EXPECT_EQ(sortedOrder, Order());
    widgettest::Close(top.Get());
  });
}

// The scroll bar along the right edge (12 pixels, as the set's "Scrollbar" look says; the table
// gives way to it while it shows): 12-px arrows at its ends, a track of 276 between them and a thumb
// as long as the visible share of the rows (284 of 16,000 pixels, so the least length, 10). Dragging the thumb half down the free track
// scrolls the rows half way; the wheel and Page Down scroll them and move the thumb, End takes it
// to the bottom (where the "#" column shows "1000" whole); with every entry gone the bar hides and
// the table takes the whole width again.
TEST_F(PlaylistWindowTest, TheScrollBarShowsTheShareOfRowsAndScrollsThem) {
  widgettest::WithGuiLoop([&] {
    const Shown shown = Open("list");
    ASSERT_TRUE(shown.table);
    const QorPtr<IElement>& top = shown.top;
    const unsigned long window = shown.window;
    gui::PlaylistWindow* playlist = shown.playlist;
    const QorPtr<ITable>& table = shown.table;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return playlist->ScrollBarShown(); }));
    ASSERT_TRUE(playlist->ScrollBar());
    IElement* contents = table->GetContentsWindow();
    ASSERT_TRUE(contents);
    const auto offset = [&] {
      TPoint p{0, 0};
      contents->QueryInfo(kInfoContentOffset, &p, sizeof p);
      return p.y;
    };
    const auto tableWidth = [&] {
      TPoint size{0, 0};
      contents->QueryInfo(kInfoSize, &size, sizeof size);
      return size.x;
    };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return tableWidth() == 388; })) << tableWidth();
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());
    platform::SleepMs(300);
    ExpectLikeReference(widgettest::Screenshot(window), "playlist_scroll_bar_top");

    // The thumb (12 to 22 of the bar) dragged down by 135 of the free 266 pixels: that share of
    // the scrollable 15,716.
    input.MoveTo(40 + 394, 40 + 17);
    input.Button(1, true);
    for (int y = 17; y <= 152; y += 15) {
      input.MoveTo(40 + 394, 40 + y);
      platform::SleepMs(20);
    }
    input.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return offset() > 7000; })) << offset();
    EXPECT_NEAR(15716 * 135 / 266, offset(), 120);
    platform::SleepMs(300);
    ExpectLikeReference(widgettest::Screenshot(window), "playlist_scroll_bar_dragged");

    // The wheel toward the user and Page Down scroll further; a click on the row takes the focus
    // for the key.
    int before = offset();
    input.MoveTo(40 + 100, 40 + 100);
    input.Click(5);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return offset() > before; })) << "the wheel";
    input.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return table->GetCursorKey() != 0; }));
    before = offset();
    input.Tap(XK_Next);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return offset() > before; })) << "Page Down";

    // End: the last rows, numbered to 1000 in full, and the thumb at the bottom of the track.
    input.Tap(XK_End);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return offset() == 16000 - 284; })) << offset();
    platform::SleepMs(300);
    ExpectLikeReference(widgettest::Screenshot(window), "playlist_scroll_bar_bottom");

    // Every entry removed: the bar hides, the table takes the width again.
    input.Key(XK_Control_L, true);
    input.Tap(XK_d);
    input.Key(XK_Control_L, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return table->GetRowCount() == 0 && !playlist->ScrollBarShown(); }));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return tableWidth() == 400; })) << tableWidth();
    widgettest::Close(top.Get());
  });
}

// Two playlist windows at once: ":playlistwin" answers for the one opened last; closing the other
// leaves it so, closing the last one hands it back to the one still open. Each window reaches its
// playlist as "playlist".
TEST_F(PlaylistWindowTest, TheGlobalNameAnswersForTheLatestWindowStillOpen) {
  const std::vector<PlaylistUID> ids = Order();
  // The playlists' script objects, as the program's player context makes them.
  QorPtr<IScriptRegistryContainer> playlists;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_MediaCore, KIND_PlaylistsScriptContainer, playlists.Out(), nullptr));
  ASSERT_EQ(kOk, playlists->Init(m_playing.core));
  QorPtr<IScriptObject> container;
  ASSERT_EQ(kOk, playlists->QueryInterface(IID_ScriptObject, container.Out(), true, nullptr));
  ASSERT_TRUE(container->Attach(nullptr));
  widgettest::WithGuiLoop([&] {
    const auto open = [&](const char* name, PlaylistUID current) {
      Shown shown = Open(name);
      EXPECT_TRUE(shown.table);
      if (shown.table) shown.table->SetCursorKey(current);
      return shown.table ? shown.top : QorPtr<IElement>();
    };
    const auto answering = [](IElement* anyWindow) {
      return widgettest::RunScript(anyWindow, "return(:playlistwin.GetCurrentItem());");
    };
    // The window takes the name once its table is bound, just after its rows are in.
    const auto answers = [&](IElement* anyWindow, const std::string& current) {
      return testsupport::WaitUntil([&] { return answering(anyWindow) == current; });
    };
    const std::string first = std::to_string(ids[1]), second = std::to_string(ids[2]);
    QorPtr<IElement> a = open("list", ids[1]);
    ASSERT_TRUE(a);
    EXPECT_TRUE(answers(a.Get(), first));
    const std::string version = widgettest::RunScript(a.Get(), "return(GetPlaylist().GetCurrentVersion());");
    EXPECT_NE("(failed)", version);
    EXPECT_EQ(version, widgettest::RunScript(a.Get(), "return(playlist.GetCurrentVersion());"));

    QorPtr<IElement> b = open("second", ids[2]);
    ASSERT_TRUE(b);
    EXPECT_TRUE(answers(a.Get(), second)) << "the latest window answers";
    widgettest::Close(a.Get());
    EXPECT_EQ(second, answering(b.Get())) << "an earlier window closing leaves the name";
    a = open("list", ids[1]);
    ASSERT_TRUE(a);
    EXPECT_TRUE(answers(b.Get(), first));
    widgettest::Close(a.Get());
    EXPECT_EQ(second, answering(b.Get())) << "the one still open answers again";
    widgettest::Close(b.Get());
    QorPtr<IScriptEngine> engine;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, engine.Out(), nullptr));
    IScriptObject* left = nullptr;
    EXPECT_FALSE(engine->FindGlobal(Wide("playlistwin"), &left)) << "no window, no name";
    if (left) left->Release();
  });
  container->Detach(nullptr);
}

}  // namespace
