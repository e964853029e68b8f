// The table under the private X server, driven through XTest as a user would: keys on a table of
// 10,000 rows, a column boundary dragged through its neighbour and back, heading clicks that sort
// by several columns stably, a row drag held below the view that scrolls it, and the column layout
// through the preference store; and a hook that holds a lock of the caller's own while another
// thread changes the rows.
#include <X11/keysym.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/MilliClock.h"
#include "testsupport/Bounded.h"
#include "testsupport/TestSupport.h"
#include "testsupport/toolkit/TableDoubles.h"
#include "toolkit/element/tests/ElementTestBed.h"
#include "toolkit/lists/TableElement.h"
#include "toolkit/window/tests/WindowTestBed.h"

using testsupport::RecordingTable;
using testsupport::TestColumn;
using testsupport::TestRow;
using windowtest::TopWindow;
using windowtest::WithGuiLoop;

namespace {

uint32_t Grey(int, int) { return 0xFF808080; }

constexpr int kLeft = 100, kTop = 100;       // the window on the screen
constexpr int kTableX = 10, kTableY = 10;    // the table in the window
constexpr int kTableWidth = 300, kTableHeight = 200;
constexpr int kHeader = 16, kCell = 16;

RecordingTable* NewTable() {
  void* out = nullptr;
  EXPECT_EQ(kOk, (HandOutElement<RecordingTable, RecordingTable>(&out, &elementtest::LocalCreate)));
  return static_cast<RecordingTable*>(out);
}

// A window of 400 x 300 with a table of 300 x 200 at (10, 10) of it.
struct Scene {
  testsupport::RecordingKind* root = elementtest::NewKind();
  TopWindow window{false, true, root, nullptr, TRect{kLeft, kTop, kLeft + 400, kTop + 300}};
  testsupport::FakeInput user{windowtest::DisplayName()};
  RecordingTable* table = NewTable();
  std::vector<TestColumn*> columns;
  std::vector<TestRow*> rows;

  bool Open() {
    if (!window.Present(kLeft, kTop, 400, 300, &Grey) || !user.IsOpen()) return false;
    user.MoveTo(kLeft + 390, kTop + 290);
    user.Click(1);  // activates the window
    if (!windowtest::AttachChild(table, root, TRect{kTableX, kTableY, kTableX + kTableWidth, kTableY + kTableHeight},
                                 5))
      return false;
    // The children attach on the pass after the table's.
    for (int i = 0; i < 3; ++i) windowtest::OnWindowThread(window.Face(), [] {});
    return table->GetContentsWindow() != nullptr;
  }
  void AddColumn(const std::string& name, double weight, uint32_t flags = 0) {
    columns.push_back(new TestColumn(name, weight, 16, 0x7FFFFFFF, flags));
    columns.back()->AddRef();
    table->InsertColumn(columns.back(), -1);
  }
  // count rows keyed 0 .. count - 1 (key 0 is a key like any other), with the given values.
  void AddRows(int count, const std::function<std::map<std::string, int32_t>(int)>& values = nullptr) {
    std::vector<ITableRow*> made;
    for (int i = 0; i < count; ++i) {
      rows.push_back(new TestRow(static_cast<uint32_t>(i), values ? values(i) : std::map<std::string, int32_t>{}));
      rows.back()->AddRef();
      made.push_back(rows.back());
    }
    ASSERT_TRUE(table->AddRows(made.data(), count));
  }
  TableElement* Inner() { return static_cast<TableElement*>(table->Inner()); }
  // Table coordinates to the screen.
  void MoveTo(int x, int y) { user.MoveTo(kLeft + kTableX + x, kTop + kTableY + y); }
  void Settle() {
    for (int i = 0; i < 2; ++i) windowtest::OnWindowThread(window.Face(), [] {});
  }
  std::vector<uint32_t> Selection() {
    TArray<uint32_t> keys;
    table->GetSelectedKeys(&keys);
    return std::vector<uint32_t>(keys.begin(), keys.end());
  }
  ~Scene() {
    window.Close();
    table->Release();
    for (TestColumn* c : columns) c->Release();
    for (TestRow* r : rows) r->Release();
  }
};

std::vector<uint32_t> Keys(uint32_t first, uint32_t last) {
  std::vector<uint32_t> k;
  for (uint32_t i = first; i <= last; ++i) k.push_back(i);
  return k;
}

}  // namespace

TEST(TableKeys, ShiftDownUpAndControlAOnTenThousandRows) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    s.AddColumn("title", 1.0);
    s.AddRows(10000);
    // A click on the third row (row 2) gives the table the focus, the cursor and the selection.
    s.MoveTo(50, kHeader + 2 * kCell + 5);
    s.user.Click(1);
    // The press applies the click rule and so does the release.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.table->Hooks().size() == 3; }));
    EXPECT_EQ((std::vector<std::string>{"cursor 2", "selection", "selection"}), s.table->Hooks());
    EXPECT_EQ(std::vector<uint32_t>{2}, s.Selection());
    EXPECT_EQ(2u, s.table->GetCursorKey());
    s.table->ClearHooks();

    ASSERT_TRUE(s.user.Key(XK_Shift_L, true));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.user.Tap(XK_Down));
    ASSERT_TRUE(s.user.Key(XK_Shift_L, false));
    // The hooks are told after the table's state changed: wait for the last of them.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.table->Hooks().size() == 6; })) << s.table->Hooks().size();
    EXPECT_EQ(Keys(2, 5), s.Selection());
    EXPECT_EQ(5u, s.table->GetCursorKey());
    // Every key move goes through the cursor rule (CursorChanged) and sets the selection.
    EXPECT_EQ((std::vector<std::string>{"cursor 3", "selection", "cursor 4", "selection", "cursor 5", "selection"}),
              s.table->Hooks());
    // The anchor stayed on row 2: Shift+Up shrinks the range towards it.
    ASSERT_TRUE(s.user.Key(XK_Shift_L, true));
    ASSERT_TRUE(s.user.Tap(XK_Up));
    ASSERT_TRUE(s.user.Key(XK_Shift_L, false));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.table->Hooks().size() == 8; }));
    EXPECT_EQ(Keys(2, 4), s.Selection());

    // Up on the first row (key 0): the cursor stays, the selection is that row alone.
    ASSERT_TRUE(s.table->SetCursorKey(0));
    EXPECT_EQ(0, s.table->DisplayIndexOfKey(0));
    s.table->ClearHooks();
    ASSERT_TRUE(s.user.Tap(XK_Up));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !s.table->Hooks().empty(); }));
    EXPECT_EQ(std::vector<uint32_t>{0}, s.Selection());
    ITableRow* cursor = nullptr;
    s.table->GetCursorRow(&cursor);
    ASSERT_NE(nullptr, cursor);
    EXPECT_EQ(0u, cursor->GetKey());
    cursor->Release();
    EXPECT_EQ(std::vector<std::string>{"selection"}, s.table->Hooks());

    // End goes to the last row and scrolls it into view at the bottom.
    ASSERT_TRUE(s.user.Tap(XK_End));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.table->GetCursorKey() == 9999; }));
    TPoint offset{0, 0};
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      s.table->GetContentsWindow()->QueryInfo(kInfoContentOffset, &offset, sizeof offset);
      return offset.y == 10000 * kCell - (kTableHeight - kHeader);
    })) << offset.y;

    ASSERT_TRUE(s.user.Key(XK_Control_L, true));
    ASSERT_TRUE(s.user.Tap(XK_a));
    ASSERT_TRUE(s.user.Key(XK_Control_L, false));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.Selection().size() == 10000; })) << s.Selection().size();
  });
}

TEST(TablePicture, RowsSelectionCursorAndHeadingsAsTheyAreShown) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    s.AddColumn("a", 0.5);
    s.AddColumn("b", 0.5);
    s.AddRows(40, [](int i) { return std::map<std::string, int32_t>{{"a", 10 + 3 * i}, {"b", 100 - 2 * i}}; });
    // A heading click sorts by b (descending values, so ascending reverses the rows).
    s.MoveTo(200, 8);
    s.user.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.table->DisplayIndexOfKey(39) == 0; }));
    ASSERT_TRUE(s.table->ScrollToRow(37, false));  // two rows up out of view
    TPoint offset{0, 0};
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      s.table->GetContentsWindow()->QueryInfo(kInfoContentOffset, &offset, sizeof offset);
      return offset.y == 2 * kCell;
    }));
    // The second to fourth rows shown selected by a click and a Shift-click, the cursor on the
    // fourth: keys 36 to 34.
    std::this_thread::sleep_for(std::chrono::milliseconds(550));  // no double click
    s.MoveTo(50, kHeader + 1 * kCell + 5);
    s.user.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.Selection() == Keys(36, 36); }));
    s.table->ClearHooks();
    ASSERT_TRUE(s.user.Key(XK_Shift_L, true));
    s.MoveTo(50, kHeader + 3 * kCell + 5);
    s.user.Click(1);
    ASSERT_TRUE(s.user.Key(XK_Shift_L, false));
    // The rows are redrawn before the hooks are told: once the release's hook came, they are asked.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      const std::vector<std::string> h = s.table->Hooks();
      auto at = std::find(h.begin(), h.end(), "cursor 34");
      return at != h.end() && h.end() - at == 3;  // the press's selection and the release's
    }));
    EXPECT_EQ(Keys(34, 36), s.Selection());
    EXPECT_EQ(34u, s.table->GetCursorKey());
    s.MoveTo(350, 250);
    s.Settle();
    windowtest::ExpectLikeReference(
        windowtest::Screenshot({kLeft + kTableX, kTop + kTableY, kTableWidth, kTableHeight}), "table_rows", 2,
        "toolkit/lists/tests/reference");
  });
}

TEST(TableColumns, WidthsFromSharesAndABoundaryDraggedThroughItsNeighbour) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    // Equal shares (the first a hair larger, so that truncation gives 100 each).
    s.AddColumn("a", 1.0 / 3 + 1e-9);
    s.AddColumn("b", 1.0 / 3);
    s.AddColumn("c", 1.0 / 3);
    s.Settle();
    ASSERT_EQ((std::vector<int32_t>{100, 100, 100}), s.Inner()->ColumnWidths());
    // The boundary between b and c at x = 200, pressed in the headings and dragged to x = 80.
    s.MoveTo(200, 8);
    s.user.Button(1, true);
    s.Settle();
    for (int x = 190; x >= 80; x -= 10) s.MoveTo(x, 8);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.Inner()->ColumnWidths()[0] == 64; }));
    EXPECT_EQ((std::vector<int32_t>{64, 16, 220}), s.Inner()->ColumnWidths());
    EXPECT_NEAR(64.0 / 300, s.columns[0]->Weight(), 1e-12);
    for (int x = 90; x <= 150; x += 10) s.MoveTo(x, 8);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.Inner()->ColumnWidths()[2] == 150; }));
    EXPECT_EQ((std::vector<int32_t>{100, 50, 150}), s.Inner()->ColumnWidths());
    s.user.Button(1, false);
    s.Settle();
    EXPECT_NEAR(0.5, s.columns[2]->Weight(), 1e-12);
  });
}

TEST(TableColumns, ADoubleClickOnABoundaryFitsTheColumnToItsWidestCell) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    s.AddColumn("a", 1.0 / 3 + 1e-9);
    s.AddColumn("b", 1.0 / 3);
    s.AddColumn("c", 1.0 / 3);
    // The widest cell of a measures 140 (row 20), of b 30.
    s.AddRows(30, [](int i) { return std::map<std::string, int32_t>{{"a", 120 + i - std::abs(i - 20) * 2}, {"b", 30}}; });
    s.Settle();
    ASSERT_EQ((std::vector<int32_t>{100, 100, 100}), s.Inner()->ColumnWidths());
    s.MoveTo(100, kHeader + 5 * kCell + 5);  // over the rows, on the boundary after a
    s.user.Click(1);
    s.user.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.Inner()->ColumnWidths()[0] == 140; }));
    EXPECT_EQ((std::vector<int32_t>{140, 60, 100}), s.Inner()->ColumnWidths());
    EXPECT_EQ(0, s.rows[5]->Activations());  // a double click on a boundary activates no row
    // Column a fits already: its neighbour b is fitted through the same boundary.
    std::this_thread::sleep_for(std::chrono::milliseconds(550));
    s.MoveTo(140, 8);
    s.user.Click(1);
    s.user.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.Inner()->ColumnWidths()[1] == 30; }));
    EXPECT_EQ((std::vector<int32_t>{170, 30, 100}), s.Inner()->ColumnWidths());
    // Away from a boundary the double click activates the row.
    std::this_thread::sleep_for(std::chrono::milliseconds(550));
    s.MoveTo(50, kHeader + 5 * kCell + 5);
    s.user.Click(1);
    s.user.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.rows[5]->Activations() == 1; }));
  });
}

// The columns' names in the table's order, as SaveColumns stores them.
std::vector<std::string> ColumnOrder(ITable* table);

TEST(TableColumns, AHeadingDraggedPastTheLastMiddleMovesItsColumnToTheEnd) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    s.AddColumn("a", 1.0 / 3 + 1e-9);
    s.AddColumn("b", 1.0 / 3);
    s.AddColumn("c", 1.0 / 3);  // middles at 50, 150, 250
    s.Settle();
    auto drag = [&](int from, int to) {
      s.MoveTo(from, 8);
      s.user.Button(1, true);
      for (int x = from; x != to; x += (to > from ? 10 : -10)) s.MoveTo(x, 8);
      s.MoveTo(to, 8);
      s.user.Button(1, false);
      s.Settle();
      s.Settle();
    };
    drag(50, 120);  // onto the next place: nothing moves
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), ColumnOrder(s.table));
    drag(50, 270);  // past the last middle: to the end, its width with it
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ColumnOrder(s.table)[2] == "a"; }));
    EXPECT_EQ((std::vector<std::string>{"b", "c", "a"}), ColumnOrder(s.table));
    EXPECT_EQ((std::vector<int32_t>{100, 100, 100}), s.Inner()->ColumnWidths());
  });
}

TEST(TableSorting, HeadingClicksSortBySeveralColumnsStably) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    s.AddColumn("a", 0.5);
    s.AddColumn("b", 0.5);  // headings: a at 0..150, b at 150..300
    // (a, b) per row: a has ties that b orders, and rows 1 and 4 are equal under both.
    const std::vector<std::pair<int, int>> values{{2, 1}, {1, 2}, {2, 0}, {1, 1}, {1, 2}, {0, 5}};
    s.AddRows(6, [&](int i) { return std::map<std::string, int32_t>{{"a", values[i].first}, {"b", values[i].second}}; });
    auto order = [&] {
      std::vector<uint32_t> shown(6);
      for (uint32_t k = 0; k < 6; ++k) shown[s.table->DisplayIndexOfKey(k)] = k;
      return shown;
    };
    auto clickHeading = [&](int x) {
      s.MoveTo(x, 8);
      s.user.Click(1);
      s.Settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(550));  // no double click
    };
    clickHeading(50);  // a, ascending: ties keep their row order
    ASSERT_TRUE(testsupport::WaitUntil([&] { return order()[0] == 5; }));
    EXPECT_EQ((std::vector<uint32_t>{5, 1, 3, 4, 0, 2}), order());
    clickHeading(50);  // a, descending
    ASSERT_TRUE(testsupport::WaitUntil([&] { return order()[0] == 0; }));
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 1, 3, 4, 5}), order());
    clickHeading(50);  // twice on the primary: ascending again
    ASSERT_TRUE(testsupport::WaitUntil([&] { return order()[0] == 5; }));
    EXPECT_EQ((std::vector<uint32_t>{5, 1, 3, 4, 0, 2}), order());
    clickHeading(200);  // b primary, a secondary; rows 1 and 4 (equal) keep their order
    ASSERT_TRUE(testsupport::WaitUntil([&] { return order()[0] == 2; }));
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 0, 1, 4, 5}), order());
    // A sorted table refuses a row drag.
    s.MoveTo(50, kHeader + 5);
    s.user.Button(1, true);
    for (int y = kHeader + 10; y <= kHeader + 40; y += 10) s.MoveTo(50, y);
    s.user.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.table->Refused() == 1; }));
  });
}

TEST(TableRowDrag, HeldBelowTheViewScrollsAboutFiftyPixelsASecondAfterHalfASecond) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    s.AddColumn("title", 1.0);
    s.AddRows(1000);
    IElement* contents = s.table->GetContentsWindow();
    auto scrollY = [&] {
      TPoint offset{0, 0};
      contents->QueryInfo(kInfoContentOffset, &offset, sizeof offset);
      return offset.y;
    };
    // Press on row 1 and drag it down to 10 pixels below the contents (its last pixel row is 199).
    s.MoveTo(50, kHeader + kCell + 5);
    s.user.Button(1, true);
    for (int y = kHeader + kCell + 15; y < kTableHeight; y += 20) s.MoveTo(50, y);
    const uint32_t beyond = platform::MilliClockNow();
    s.MoveTo(50, kTableHeight + 9);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return scrollY() > 0; }, 3000));
    const uint32_t started = platform::MilliClockNow() - beyond;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const int32_t a = scrollY();
    const uint32_t t0 = platform::MilliClockNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const int32_t b = scrollY();
    const double rate = (b - a) * 1000.0 / (platform::MilliClockNow() - t0);
    std::printf("hover scrolling: first scroll %u ms after passing the edge, %.1f pixels a second\n", started, rate);
    EXPECT_GE(started, 450u);
    EXPECT_NEAR(50, rate, 8);
    // Released there: the rows go after the last row shown, and the scrolling stops.
    s.MoveTo(51, kTableHeight + 9);
    s.user.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.table->Drops().size() == 1; }));
    EXPECT_EQ(std::vector<uint32_t>{1}, s.table->Drops()[0].first);
    EXPECT_GT(s.table->Drops()[0].second, 10);
    // A hover pass already handed to the GUI thread when the button went up may still land; after
    // that nothing scrolls.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int32_t stopped = scrollY();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(stopped, scrollY());
  });
}

TEST(TableThreads, AHookHoldingTheCallersLockDoesNotDeadlockAWriterOfRows) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    s.AddColumn("title", 1.0);
    s.AddRows(100);
    // The caller's own lock (the player core's, say) is held in the hooks, and a writer holds it
    // while it changes rows: with a table lock held around the hooks the two would wait for each
    // other.
    std::mutex core;
    s.table->SetHookProbe([&] {
      std::lock_guard<std::mutex> l(core);
      s.table->GetRowCount();
    });
    std::atomic<bool> done{false};
    std::thread writer([&] {
      for (int i = 0; i < 300 && !done; ++i) {
        std::lock_guard<std::mutex> l(core);
        ITableRow* row = s.rows[static_cast<size_t>(i % 100)];
        s.table->SetRows(i % 100, &row, 1);
        s.table->RowsChanged(0, 10);
      }
    });
    for (int i = 0; i < 300; ++i) {
      TArray<uint32_t> keys;
      keys.Append(static_cast<uint32_t>(i % 100));
      s.table->SetSelectedKeys(keys);
      s.table->SetCursorKey(static_cast<uint32_t>((i * 7) % 100));
    }
    done = true;
    writer.join();
    EXPECT_EQ(100, s.table->GetRowCount());
    s.table->SetHookProbe(nullptr);
  });
}

namespace {

// The preference store (the ioworks module's, through the framework) with one section open. The
// program's store lives in a configuration folder of its own, made for the first use.
struct Store {
  IPrefs* prefs = nullptr;
  Store() {
    static testsupport::ScopedTempDir home;
    setenv("HOME", home.dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.dir + "/config").c_str(), 1);
    EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr));
    if (prefs) {
      EXPECT_EQ(0, prefs->OpenSection(testsupport::Wide("Playlist/Table").Chars(), true));
    }
  }
  ~Store() {
    if (prefs) prefs->Release();
  }
};

}  // namespace

std::vector<std::string> ColumnOrder(ITable* table) {
  Store store;
  std::vector<std::string> order;
  StringArray<unsigned short> names;
  if (!table->SaveColumns(store.prefs) ||
      store.prefs->GetStringWList(testsupport::Wide("ColumnNames").Chars(), names) != 0)
    return order;
  for (const TString<unsigned short>& n : names) order.push_back(testsupport::Narrow(n));
  return order;
}

TEST(TableLayout, SavedColumnsComeBackAndALayoutThatDoesNotFitChangesNothing) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    s.AddColumn("Title", 0.5);
    s.AddColumn("Artist", 0.3);
    s.AddColumn("Length", 0.2);
    Store store;
    ASSERT_TRUE(s.table->SaveColumns(store.prefs));
    // The stored lists, as another run reads them.
    StringArray<unsigned short> names;
    TArray<double> sizes;
    ASSERT_EQ(0, store.prefs->GetStringWList(testsupport::Wide("ColumnNames").Chars(), names));
    ASSERT_EQ(0, store.prefs->GetDoubleList(testsupport::Wide("ColumnSizes").Chars(), sizes));
    ASSERT_EQ(3, names.Count());
    EXPECT_EQ("Artist", testsupport::Narrow(names[1]));
    EXPECT_DOUBLE_EQ(0.3, sizes[1]);

    // Stored in another order and letter case with sizes of another scale: the columns follow.
    auto store2 = [&](std::vector<std::string> n, std::vector<double> z) {
      StringArray<unsigned short> a;
      TArray<double> b;
      for (auto& x : n) a.Append(testsupport::Wide(x));
      for (double x : z) b.Append(x);
      store.prefs->SetStringWList(testsupport::Wide("ColumnNames").Chars(), a);
      store.prefs->SetDoubleList(testsupport::Wide("ColumnSizes").Chars(), b);
    };
    store2({"length", "TITLE", "Artist"}, {1, 2, 1});
    ASSERT_TRUE(s.table->LoadColumns(store.prefs));
    EXPECT_DOUBLE_EQ(0.25, s.columns[2]->Weight());
    EXPECT_DOUBLE_EQ(0.5, s.columns[0]->Weight());
    ASSERT_TRUE(s.table->SaveColumns(store.prefs));
    ASSERT_EQ(0, store.prefs->GetStringWList(testsupport::Wide("ColumnNames").Chars(), names));
    EXPECT_EQ("Length", testsupport::Narrow(names[0]));
    EXPECT_EQ("Title", testsupport::Narrow(names[1]));

    // Layouts that do not fit leave order and shares as they are.
    struct Bad {
      std::vector<std::string> names;
      std::vector<double> sizes;
    } bad[] = {
        {{"Length", "Title"}, {1, 1}},                       // one name fewer
        {{"Length", "Title", "Genre"}, {1, 1, 1}},           // a name no column has
        {{"Length", "Title", "Title"}, {1, 1, 1}},           // one column twice, another missing
        {{"Length", "Title", "Artist"}, {0, 0, 0}},          // sizes summing to 0
        {{"Length", "Title", "Artist"}, {1, -1, 1}},         // a negative size
        {{"Length", "Title", "Artist"}, {1, NAN, 1}},        // not a number
        {{"Length", "Title", "Artist"}, {1, 2}},             // lists of different lengths
    };
    for (const Bad& b : bad) {
      store2({"Title", "Artist", "Length"}, {1, 1, 1});  // what the table would become
      store2(b.names, b.sizes);
      EXPECT_FALSE(s.table->LoadColumns(store.prefs)) << b.names.size() << " " << b.sizes.size();
      EXPECT_DOUBLE_EQ(0.25, s.columns[2]->Weight());
      EXPECT_DOUBLE_EQ(0.5, s.columns[0]->Weight());
    }
    ASSERT_TRUE(s.table->SaveColumns(store.prefs));
    ASSERT_EQ(0, store.prefs->GetStringWList(testsupport::Wide("ColumnNames").Chars(), names));
    EXPECT_EQ("Length", testsupport::Narrow(names[0]));
  });
}
