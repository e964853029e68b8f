/*
 * Shows a playlist as a table in an interface window and turns keys, drops and script calls into
 * calls on that playlist. Configure reads the look from the interface's property set, the window's
 * attach builds the table, and the table's own attach finds the playlist and the player and
 * listens to both. Edits go round in a loop: Remove, Move, Undo and Redo ask the playlist, and its
 * change report, arriving at OnPlaylistChanged, alters the rows. One PlaylistLook is shared by
 * window, table, rows and columns, so Configure has to come before the attach that hands it on. At
 * detach the listeners go first, then the references.
 */
#include "gui/windows/PlaylistWindow.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "core/managers/IPlayerManager.h"
#include "core/managers/IPlaylistManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/player/IPlayer.h"
#include "core/player/IPlayerListener.h"
#include "core/playlist/IPlaylist.h"
#include "core/playlist/IPlaylistListener.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/QorObject.h"
#include "framework/foundation/TextCompare.h"
#include "gui/IQuarnGui.h"
#include "gui/windows/InterfaceWindowEvents.h"
#include "gui/windows/PlayerElements.h"
#include "gui/windows/PlaylistFields.h"
#include "gui/windows/PlaylistUndo.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/IFont.h"
#include "surface/IFontManager.h"
#include "surface/ISurface.h"
#include "toolkit/lists/TableBase.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/IZmlModule.h"
#include "zml/widgets/IZmlScrollBar.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "gui/windows/WindowScriptMethods.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

// {8E41D0A7-55C2-4B9E-A3F6-0C7D2B19E864}: the kind itself, found through its window's host.
constexpr Guid IID_PlaylistWindowKind = {0x8E41D0A7, 0x55C2, 0x4B9E, {0xA3, 0xF6, 0x0C, 0x7D, 0x2B, 0x19, 0xE8, 0x64}};

constexpr uint32_t kTextPixelFlags = 0x1000F;
constexpr uint32_t kTextAlphaFlags = 0x1100;
constexpr uint32_t kAllStates = 7;
constexpr uint32_t kTransparentMode = 4;
constexpr int32_t kCellLayout = kTextVCenter | kTextSingleLine | kTextTrimEllipsis;

// Keys: virtual-key codes of key-down input and the characters typed with Control.
constexpr int32_t kVkReturn = 13, kVkDelete = 46;
// Control with a letter types the letter's place in the alphabet: D gives 4, Y 25 and Z 26;
// Backspace types 8 and Escape 27.
constexpr int32_t kCharClear = 4, kCharBackspace = 8, kCharRedo = 25, kCharUndo = 26, kCharEscape = 27;

// The extro notification (the window is about to close): the column sizes are saved.
constexpr int32_t kZmlSaveColumnsNotification = 0x10003;

constexpr char16_t kSortLockNotice[] =
    u"You can't reorder the playlist while it is being sorted. Click on the '#' first.";

using Style = QorPtr<IZmlImageStyle>;

// A null style or an empty or inverted rectangle draws nothing, so callers pass optional images
// without testing them.
void DrawStyle(IZmlImageStyle* style, ISurface* target, const TRect& rect) {
  if (style && rect.right > rect.left && rect.bottom > rect.top)
    style->Draw(&rect, target, kAllStates, &kZmlPlainDrawState, 1.0f);
}

// The offsets are added edge by edge, so an inset needs negative right and bottom values: {10, 0,
// 110, 20} moved by {1, 1, -1, -1} gives {11, 1, 109, 19}.
TRect Moved(const TRect& r, const TRect& offsets) {
  return TRect{r.left + offsets.left, r.top + offsets.top, r.right + offsets.right, r.bottom + offsets.bottom};
}

// An image set: its five styles by ImageSetStyle.
struct ImageSet {
  // A slot is null when the interface names no style for it and no fallback exists; Draw then
  // paints nothing.
  Style styles[5];
  bool HasNormal() const { return bool(styles[kSetNormal]); }
  // The form depends on the position and on the number of items, which is why the look carries
  // rowCount and columnCount beside the images.
  void Draw(ISurface* target, const TRect& rect, int32_t index, int32_t count) const {
    DrawStyle(styles[ImageSetStyleAt(index, count)].Get(), target, rect);
  }
};

}  // namespace

// The window's look, shared by its rows and columns (written once, at configuration).
struct PlaylistLook {
  // Empty stands for the playlist named "default"; Fill makes that choice.
  Text playlistName;
  // Insets from the window's edges. TableEdges negates right and bottom, unlike the text offsets
  // below, which are added as they are.
  TRect border{0, 0, 0, 0};
  Style contentBackground, headerBackground, playingRow, currentSongRow, item, headerDropHint, itemDropHint,
      sortForward, sortReverse;
  ImageSet header, sortHeader, column, selectColumn, row, selectedRow, currentRow, currentSelectedRow;
  // Added to a cell's or heading's edges by Moved, so the defaults leave one pixel free on each
  // side. MeasureCell counts the same offsets.
  TRect headerText{1, 1, -1, -1}, headerSortText{0, 0, 0, 0}, itemText{1, 1, -1, -1};
  QorPtr<IFont> headerFont, headerSortFont, itemFont;
  // A colour the property set doesn't give keeps the value set here.
  uint32_t headerColour = 0xFFFFFFFFu, headerSortColour = 0xFFFFFFFFu, itemColour = 0xFFFFFFFFu,
           selectedColour = 0xFFFFFFFFu, currentColour = 0xFFFFFFFFu, currentSelectedColour = 0xFFFFFFFFu,
           playingColour = 0, currentSongColour = 0;
  // Tell whether the two colours above were given at all, since no colour value is set aside to
  // mean "none". Without them the playing entry keeps the colour of its row state.
  bool playingColourGiven = false, currentSongColourGiven = false;
  int32_t headerLayout = kTextHCenter | kTextVCenter, headerSortLayout = kTextRight, itemLayout = kTextLeft;

  // What changes while the window lives, read by the rows.
  std::atomic<int32_t> rowCount{0};
  // Stored at the end of AddColumns and read by each column when it picks its first, last or even
  // form.
  std::atomic<int32_t> columnCount{0};
  // Atomic because player events write it while rows read it in drawing. It holds kNoUID when the
  // player's status can't be read.
  std::atomic<PlaylistUID> playingId{kNoUID};
  std::atomic<bool> playing{false};
  // Guards just the two pointers below and is held only long enough to copy or change them, never
  // during a call to the playlist or the player.
  std::mutex playlistLock;
  QorPtr<IPlaylist> playlist;  // under playlistLock
  QorPtr<IPlayer> player;      // under playlistLock

  // Returns a counted copy, so the caller can use the playlist after the lock is gone, even if
  // Unbind clears the member meanwhile. Null before binding and after Unbind.
  QorPtr<IPlaylist> Playlist() {
    std::lock_guard<std::mutex> guard(playlistLock);
    return playlist;
  }
  QorPtr<IPlayer> Player() {
    std::lock_guard<std::mutex> guard(playlistLock);
    return player;
  }
};

namespace {

// A missing font or empty text draws nothing. The font takes the rectangle through a writable
// pointer, so it gets a copy.
void DrawText(IFont* font, ISurface* target, const Text& text, const TRect& rect, int32_t layout, uint32_t colour) {
  if (!font || text.IsEmpty()) return;
  TextSize size{0, 0};
  TRect r = rect;
  font->DrawText(&size, target, text.Chars(), text.Length(), &r, layout, kTextPixelFlags, kTextAlphaFlags, colour, 256);
}

// One entry of the playlist as a row of the table; its fields are read from the playlist the
// first time they are needed.
class PlaylistRow final : public QorObject<PlaylistRow, ITableRow> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  PlaylistRow(PlaylistUID id, std::shared_ptr<PlaylistLook> look) : m_id(id), m_look(std::move(look)) {}

  // A successful read is kept until Forget; a failed one is tried again at the next call. While it
  // fails, the caller gets the last known fields, or empty ones if none were ever read. The result
  // is a copy, usable without the row's lock.
  PlaylistItemInfo Info() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_loaded) {
      QorPtr<IPlaylist> playlist = m_look->Playlist();
      PlaylistItemInfo info;
      // The fields are read into a local record, so a failing call can't leave half of them in
      // m_info.
      if (playlist && playlist->GetUIDInfo(m_id, &info) == kOk) {
        m_info = info;
        m_loaded = true;
      }
    }
    return m_info;
  }
  // Clears the flag and leaves m_info, which Info still returns if the new read fails.
  void Forget() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_loaded = false;
  }

  // Paints in layers: the plain row, then the set of the row's state, then the mark of the playing
  // entry. A selected cursor row that is playing gets row, currentSelectedRow and playingRow in
  // that order.
  bool DrawRowBackground(ISurface* surface, const TRect* rect, int32_t position, uint32_t state) override {
    const PlaylistLook& l = *m_look;
    const int32_t count = l.rowCount.load();
    l.row.Draw(surface, *rect, position, count);
    const bool selected = state & kRowSelected, current = state & kRowCursor;
    const ImageSet& set = current && selected ? l.currentSelectedRow
                                              : (selected ? l.selectedRow : (current ? l.currentRow : l.row));
    // The addresses are compared: when neither state applies, set is l.row itself, which has been
    // drawn already.
    if (&set != &l.row) set.Draw(surface, *rect, position, count);
    // The player's entry is marked while stopped too, then with currentSongRow instead of
    // playingRow.
    if (m_id == l.playingId.load())
      DrawStyle((l.playing.load() ? l.playingRow : l.currentSongRow).Get(), surface, *rect);
    return true;
  }
  bool DrawCell(const TString<unsigned short>& column, ISurface* surface, const TRect* rect, int32_t position,
                uint32_t state) override {
    const PlaylistLook& l = *m_look;
    DrawStyle(l.item.Get(), surface, *rect);
    const bool selected = state & kRowSelected, current = state & kRowCursor;
    // The state decides the colour first, and selected with cursor counts as a state of its own;
    // the playing entry may override it below.
    uint32_t colour = current && selected ? l.currentSelectedColour
                                          : (selected ? l.selectedColour : (current ? l.currentColour : l.itemColour));
    if (m_id == l.playingId.load()) {
      // Overrides only with a colour the interface gave. A selected playing row with no playing
      // colour thus stays in selectedColour.
      if (l.playing.load() && l.playingColourGiven) colour = l.playingColour;
      if (!l.playing.load() && l.currentSongColourGiven) colour = l.currentSongColour;
    }
    DrawText(l.itemFont.Get(), surface, PlaylistFieldText(column, Info(), position), Moved(*rect, l.itemText),
             l.itemLayout | kCellLayout, colour);
    return true;
  }
  // The width a cell needs for its text to fit, offsets included. The right offset is negative for
  // an inset, so subtracting it widens: a 50 pixel run with 1 and -1 needs 52. No font or no text
  // gives 0.
  int32_t MeasureCell(const TString<unsigned short>& column, int32_t position) override {
    const PlaylistLook& l = *m_look;
    const Text text = PlaylistFieldText(column, Info(), position);
    if (!l.itemFont || text.IsEmpty()) return 0;
    return l.itemFont->MeasureRun(text.Chars(), text.Length()) + l.itemText.left - l.itemText.right;
  }
  // The entry's ID is the table's row key, so keys from the selection, the cursor or a drop can go
  // to the playlist as they are.
  uint32_t GetKey() override { return m_id; }
  // Cells are not edited in place here.
  intptr_t BeginEdit(ITableColumn*, const TRect*, int32_t) override { return 0; }
  void EndEdit(intptr_t) override {}
  // Reached from the Return key in KeyInput. It queues a seek to the start of this entry; with no
  // player bound nothing happens.
  void Activate() override {
    if (QorPtr<IPlayer> player = m_look->Player())
      player->SeekTo(m_id, 0.0, kSeekChainFlag | kSeekPlayAfter, PlayerCall::kQueue);
  }

 private:
  friend QorObject;
  ~PlaylistRow() = default;
  // Constant, so GetKey and the drawing methods read it without m_lock.
  const PlaylistUID m_id;
  std::shared_ptr<PlaylistLook> m_look;
  std::mutex m_lock;
  PlaylistItemInfo m_info;  // under m_lock
  bool m_loaded = false;    // under m_lock
};

// The title serves as heading and as field name: CompareRows asks for it through GetName and hands
// it to ComparePlaylistFields. Changing a title therefore changes which field is compared.
class PlaylistColumn final : public QorObject<PlaylistColumn, ITableColumn> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  PlaylistColumn(const char16_t* title, double weight, int32_t minimum, int32_t maximum, uint32_t flags,
                 std::shared_ptr<PlaylistLook> look)
      : m_title(W(title)), m_weight(weight), m_minimum(minimum), m_maximum(maximum), m_flags(flags),
        m_look(std::move(look)) {}

  void GetName(TString<unsigned short>* out) override { *out = m_title; }
  // The weight can change through SetWeight, so it is read under the lock; the limits are
  // constant.
  void GetSizing(double* weight, int32_t* minimum, int32_t* maximum) override {
    std::lock_guard<std::mutex> guard(m_lock);
    *weight = m_weight;
    *minimum = m_minimum;
    *maximum = m_maximum;
  }
  void SetWeight(double weight) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_weight = weight;
  }
  uint32_t GetFlags() override { return m_flags; }
  // The lowest flag bit chooses the selectColumn images. Of the flags used here, 0, 3 and 4, only
  // the 3 of the "#" column has that bit.
  bool DrawColumnBackground(ISurface* surface, const TRect* cell, const TRect*, int32_t index, int32_t,
                            bool) override {
    ((m_flags & 1) ? m_look->selectColumn : m_look->column).Draw(surface, *cell, index, m_look->columnCount.load());
    return true;
  }
  // A sortPosition above 0 means the column takes part in the sorting, and the number is its rank
  // among the sort keys. The layers are heading, sort arrow, title and rank. The heading uses
  // sortHeader only if that set has a normal style, else the plain header.
  bool DrawHeading(ISurface* surface, const TRect* heading, const TRect*, int32_t index, int32_t sortPosition,
                   bool descending) override {
    const PlaylistLook& l = *m_look;
    const int32_t count = l.columnCount.load();
    const bool sorted = sortPosition > 0;
    ((sorted && l.sortHeader.HasNormal()) ? l.sortHeader : l.header).Draw(surface, *heading, index, count);
    if (sorted) DrawStyle((descending ? l.sortReverse : l.sortForward).Get(), surface, *heading);
    DrawText(l.headerFont.Get(), surface, m_title, Moved(*heading, l.headerText),
             l.headerLayout | kTextSingleLine | kTextTrimEllipsis, l.headerColour);
    if (sorted) {
      Text number;
      number.AppendFormat(W(u"%d"), sortPosition);
      DrawText(l.headerSortFont.Get(), surface, number, Moved(*heading, l.headerSortText), l.headerSortLayout,
               l.headerSortColour);
    }
    return true;
  }

 private:
  friend QorObject;
  ~PlaylistColumn() = default;
  // Read without the lock by GetName and DrawHeading, which its being constant allows.
  const Text m_title;
  std::mutex m_lock;
  // Under m_lock.
  double m_weight;
  const int32_t m_minimum, m_maximum;
  const uint32_t m_flags;
  std::shared_ptr<PlaylistLook> m_look;
};

struct ColumnSpec {
  const char16_t* title;
  double weight;
  uint32_t flags;
};
constexpr ColumnSpec kColumns[] = {
    {u"File", 0.25, 0},   {u"Name", 0.35, 4},  {u"Artist", 0.25, 4}, {u"Author", 0.25, 4}, {u"Genre", 0.2, 4},
    {u"Time", 0.1, 0},    {u"Album", 0.2, 4},  {u"Track", 0.05, 4},  {u"Year", 0.1, 4},    {u"Extension", 0.1, 4},
};
// The maximum is the largest int32_t, which leaves these columns without a practical upper limit.
constexpr int32_t kColumnMinimum = 16, kColumnMaximum = 2147483647;

}  // namespace

// The table the window shows: the playlist's model around the toolkit's table.
class PlaylistTable final : public TableBase, private IPlaylistListener, private IPlayerListener {
 public:
  explicit PlaylistTable(std::shared_ptr<PlaylistLook> look, QCreateInstanceProc create = &QorClient::CreateInstance)
      : TableBase(nullptr, create), m_look(std::move(look)) {}

  // These three overrides send the reference calls of the table and of its two listener bases to
  // TableBase, so they share one count.
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
    return TableBase::QueryInterface(iid, out, addRef, after);
  }
  int AddRef() override { return TableBase::AddRef(); }
  int Release() override { return TableBase::Release(); }

  // Adds "#" first, then the columns named in the preferences in their stored order, or Name,
  // Artist and Time if none are stored. A name that isn't in kColumns is passed over; a list made
  // up of such names leaves "#" alone, because the defaults depend on the stored count.
  void AddColumns(IPrefs* prefs) {
    auto add = [&](const char16_t* title, double weight, int32_t minimum, int32_t maximum, uint32_t flags) {
      QorPtr<PlaylistColumn> column(new PlaylistColumn(title, weight, minimum, maximum, flags, m_look));
      // A new object starts without a reference and the smart pointer takes it over without
      // counting, so this adds the one the pointer gives back. The table keeps its own from
      // InsertColumn.
      column->AddRef();
      InsertColumn(column.Get(), -1);
    };
    const int32_t numbers = NumberColumnMinimum();
    // The maximum is raised along with the minimum so that it never falls below it: a minimum of
    // 34 leaves 40, a minimum of 50 gives 50 for both.
    add(u"#", 0.05, numbers, std::max(40, numbers), 3);
    StringArray<unsigned short> names;
    // A failed read may leave some names behind; clearing them leads to the default columns.
    if (!prefs || prefs->GetStringWList(W(u"ColumnNames"), names) != kOk) names.RemoveAll();
    for (int i = 0; i < names.Count(); ++i)
      for (const ColumnSpec& c : kColumns)
        if (names[i] == Text(W(c.title))) add(c.title, c.weight, kColumnMinimum, kColumnMaximum, c.flags);
    if (names.Count() == 0) {
      add(u"Name", 0.35, kColumnMinimum, kColumnMaximum, 4);
      add(u"Artist", 0.25, kColumnMinimum, kColumnMaximum, 4);
      add(u"Time", 0.15, kColumnMinimum, kColumnMaximum, 0);
    }
    // Taken after the last insertion, since the columns pick their last form by this count.
    m_look->columnCount.store(GetColumnCount());
  }

  // Told once the table has made its contents window (at its attach), on the window's thread.
  void OnContentsMade(std::function<void(IElement*)> told) { m_contentsMade = std::move(told); }

  // The "#" column holds at least four digits in the item font: 16 to 40 pixels clip "1000" in
  // common fonts, and at 5 % of a narrow window even "10". The run's advance leaves out the last
  // glyph's overhang, which the ellipsis rule counts, hence the slack.
  int32_t NumberColumnMinimum() const {
    constexpr int32_t kSlack = 4;
    const PlaylistLook& l = *m_look;
    if (!l.itemFont) return 16;
    static const unsigned short kDigits[] = {'0', '0', '0', '0'};
    // With a 28 pixel run and offsets of 1 and -1 this gives 28 + 1 + 1 + 4 = 34. A tiny font
    // still gets 16.
    return std::max(16, l.itemFont->MeasureRun(kDigits, 4) + l.itemText.left - l.itemText.right + kSlack);
  }

  // The order around the base call matters. Bind comes before it, so the rows and the playlist are
  // there when the contents window is made; the contents callback comes after it, because the
  // base's attach makes that window. At detach the base finishes first, then Unbind lets go of
  // playlist and player.
  int32_t Notify(int32_t code, intptr_t value) override {
    if (code == kNotifyAttached) Bind();
    const int32_t answer = TableBase::Notify(code, value);
    if (code == kNotifyAttached && m_contentsMade && GetContentsWindow()) m_contentsMade(GetContentsWindow());
    if (code == kNotifyDetached) Unbind();
    return answer;
  }

  // Returns 1 for a key used here and leaves the rest to TableBase. Delete and Return count as
  // used even when there is no selection or no cursor row.
  int32_t KeyInput(int32_t kind, uint32_t flags, int32_t key) override {
    if (kind == kKeyDown && key == kVkDelete) {
      TArray<uint32_t> keys;
      GetSelectedKeys(&keys);
      if (keys.Count()) Remove(ToList(keys));
      return 1;
    }
    if (kind == kKeyDown && key == kVkReturn) {
      ITableRow* row = nullptr;
      GetCursorRow(&row);
      // GetCursorRow hands the row out counted, hence the Release after use.
      if (row) {
        row->Activate();
        row->Release();
      }
      return 1;
    }
    if (kind == kKeyCharacter) {
      switch (key) {
        case kCharUndo:
          Undo();
          return 1;
        case kCharRedo:
          Redo();
          return 1;
        case kCharClear:
          RemoveEverything();
          return 1;
        case kCharEscape:
          ClearSearch();
          SetSelectedKeys(TArray<uint32_t>());
          return 1;
        case kCharBackspace:
          Backspace();
          return 1;
        default:
          // Codes up to 31 are control characters; those without a case above fall through to
          // TableBase instead of becoming search text.
          if (key > 31) {
            TypeAhead(static_cast<unsigned short>(key));
            return 1;
          }
      }
    }
    return TableBase::KeyInput(kind, flags, key);
  }

  // The table's hooks.
  void DropRows(const TArray<ITableRow*>& rows, ITableRow* after) override {
    PlaylistUIDList ids;
    for (ITableRow* row : rows) ids.Append(row->GetKey());
    // No row changes place here. Move asks the playlist, and its change report moves the rows; a
    // drop with no row above it goes to the top.
    Move(ids, after ? after->GetKey() : kBeforeFirst);
  }
  bool DrawHeadingsBackground(ISurface* surface, const TRect* rect) override {
    DrawStyle(m_look->headerBackground.Get(), surface, *rect);
    return true;
  }
  bool DrawContentsBackground(ISurface* surface, const TRect* rect) override {
    DrawStyle(m_look->contentBackground.Get(), surface, *rect);
    return true;
  }
  void DrawColumnDragMarker(ISurface* surface, const TRect* rect) override {
    DrawStyle(m_look->headerDropHint.Get(), surface, *rect);
  }
  void DrawRowDropMarker(ISurface* surface, const TRect* rect) override {
    DrawStyle(m_look->itemDropHint.Get(), surface, *rect);
  }
  // Without a background, or with a transparent one, the area is declared transparent so that what
  // lies behind it shows.
  uint32_t GetContentsMode() override { return Transparent(m_look->contentBackground.Get()); }
  uint32_t GetHeadingsMode() override { return Transparent(m_look->headerBackground.Get()); }
  uint32_t GetDragHeadingMode() override { return kTransparentMode; }
  // A cursor change from outside Search ends the type-ahead, so the next character starts a new
  // text. Search raises m_searching around its own changes to keep the text.
  void CursorChanged(uint32_t) override {
    if (!m_searching.load()) ClearSearch();
  }
  void SelectionChanged() override {
    if (!m_searching.load()) ClearSearch();
  }
  // The first key whose fields differ decides, and a descending key reverses the sign. Sorted by
  // Artist, then Name descending, two rows of one artist with names A and B compare as 0, then -1
  // turned into 1. The casts hold because AddRowsFor makes every row as a PlaylistRow.
  int32_t CompareRows(ITableRow* a, ITableRow* b, const TArray<TableSortKey>* keys) override {
    if (!keys) return 0;
    // Both records are copied once before the loop, so all keys compare the same state even if an
    // entry is updated meanwhile.
    const PlaylistItemInfo x = static_cast<PlaylistRow*>(a)->Info(), y = static_cast<PlaylistRow*>(b)->Info();
    for (const TableSortKey& key : *keys) {
      Text title;
      key.column->GetName(&title);
      const int32_t order = ComparePlaylistFields(title, x, y);
      if (order != 0) return key.descending ? -order : order;
    }
    return 0;
  }
  void RowDragRefused() override { ShowNotice(Text(W(kSortLockNotice)), kStatusError); }

  size_t UndoCount() {
    std::lock_guard<std::recursive_mutex> guard(m_undoLock);
    return m_undo.UndoCount();
  }
  size_t RedoCount() {
    std::lock_guard<std::recursive_mutex> guard(m_undoLock);
    return m_undo.RedoCount();
  }

 private:
  // A missing style counts as transparent, since DrawStyle would leave the area unpainted.
  static uint32_t Transparent(IZmlImageStyle* style) {
    return !style || style->IsTransparent() ? kTransparentMode : 0;
  }
  static PlaylistUIDList ToList(const TArray<uint32_t>& keys) {
    PlaylistUIDList ids;
    for (uint32_t key : keys) ids.Append(key);
    return ids;
  }

  // A status line through the program's status hub, else the interface's status line.
  void ShowNotice(const Text& text, int32_t kind) {
    QorPtr<IQuarnGui> gui;
    QorPtr<IStatusListener> hub;
    if (QorClient::CreateInstance(CLSID_Zimbrel2, IID_QuarnGui, gui.Out(), nullptr) != kOk || !gui ||
        gui->QueryInterface(IID_StatusListener, hub.Out(), true, nullptr) != kOk || !hub)
      hub = TopStatusListener(static_cast<IElement*>(this));
    if (hub) hub->ShowText(text.Chars(), kind);
  }

  // ---- binding ----

  void Bind() {
    QorPtr<IMediaCore> core;
    // Without a media core the table stays empty and listens to nothing.
    if (QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, core.Out(), nullptr) != kOk || !core) return;
    if (QorPtr<IPlaylist> playlist = Fill(core.Get())) playlist->SetListener(this, true, true);
    IPlayer* found = nullptr;
    if (core->GetPlayerManager() && core->GetPlayerManager()->Find(Text(W(u"default")), &found) == kOk && found) {
      // Find hands the player out counted, and the smart pointer takes that reference over.
      QorPtr<IPlayer> player(found);
      {
        std::lock_guard<std::mutex> guard(m_look->playlistLock);
        m_look->player = player;
      }
      player->SetListener(this, true);
      // Read after the listener is set: a change before this point is in the status, a later one
      // comes as an event.
      ReadPlaying(player.Get());
    }
  }

 public:
  // Finds the window's playlist and makes a row for each of its entries; the playlist, or null.
  QorPtr<IPlaylist> Fill(IMediaCore* core) {
    IPlaylist* list = nullptr;
    const Text name = m_look->playlistName.IsEmpty() ? Text(W(u"default")) : m_look->playlistName;
    if (core->GetPlaylistManager() && core->GetPlaylistManager()->Find(name, &list) == kOk && list) {
      QorPtr<IPlaylist> playlist(list);
      {
        // Stored before the rows are made, because a row's Info finds the playlist through the
        // look.
        std::lock_guard<std::mutex> guard(m_look->playlistLock);
        m_look->playlist = playlist;
      }
      // Also taken by OnPlaylistChanged, so a change list can't be applied between reading the IDs
      // and inserting their rows.
      std::lock_guard<std::mutex> rows(m_rowLock);
      PlaylistUIDList ids;
      uint32_t version = 0;
      if (playlist->GetCurrentList(&ids, &version) == kOk) AddRowsFor(ids, GetRowCount());
      return playlist;
    }
    return QorPtr<IPlaylist>();
  }

 private:

  // Works on copies because playlistLock must not be held while a listener is removed: the
  // delivery being waited for may itself ask the look for the playlist.
  void Unbind() {
    QorPtr<IPlaylist> playlist = m_look->Playlist();
    QorPtr<IPlayer> player = m_look->Player();
    // Listeners first (a removal waits for a delivery in progress), then the references.
    if (playlist) playlist->SetListener(this, false, true);
    if (player) player->SetListener(this, false);
    std::lock_guard<std::mutex> guard(m_look->playlistLock);
    m_look->playlist.Reset();
    m_look->player.Reset();
  }

  // Takes entry and state from one status reading. If the status can't be read, no row is marked
  // as playing.
  void ReadPlaying(IPlayer* player) {
    PlayerStatus status;
    if (player->GetInfo(&status) == kOk) {
      m_look->playingId.store(status.uid);
      m_look->playing.store((status.state & 3) != 0);
    } else {
      m_look->playingId.store(kNoUID);
      m_look->playing.store(false);
    }
  }

  // ---- the playlist's changes (its worker thread) ----

  void AddRowsFor(const PlaylistUIDList& ids, int32_t position) {
    // Makes one row for each ID and inserts them as one block. The reference taken here keeps a
    // row alive until the table holds its own, and is then given back. The caller holds m_rowLock.
    std::vector<ITableRow*> rows;
    rows.reserve(size_t(ids.Count()));
    for (PlaylistUID id : ids) {
      auto* row = new PlaylistRow(id, m_look);
      row->AddRef();
      rows.push_back(row);
    }
    if (!rows.empty()) InsertRows(position, rows.data(), int32_t(rows.size()));
    for (ITableRow* row : rows) row->Release();
    m_look->rowCount.store(GetRowCount());
  }

  // Where rows go after the entry idAfter: the top, the end, or below that entry (-1: not shown).
  int32_t PositionAfter(PlaylistUID idAfter) {
    // The two markers are tested before the lookup because they stand for places, not for entries.
    if (idAfter == kBeforeFirst) return 0;
    if (idAfter == kAfterLast) return GetRowCount();
    const int32_t index = IndexOfKey(idAfter);
    // For an entry at index 4 the place is 5. The -1 is passed on as it is, since adding one would
    // turn an unknown entry into the top.
    return index < 0 ? -1 : index + 1;
  }

  // Applies the list in its given order under one lock, since each change's places are reckoned
  // from the rows the earlier changes left. A null list is ignored.
  void OnPlaylistChanged(const PlaylistChangeList* changes) override {
    if (!changes) return;
    std::lock_guard<std::mutex> rows(m_rowLock);
    for (const PlaylistChange& change : *changes) Apply(change);
    m_look->rowCount.store(GetRowCount());
  }

  void Apply(const PlaylistChange& change) {
    const int32_t count = change.ids.Count();
    // Only the first ID is looked up. Removal and move take the others to be the rows directly
    // below it, so such a change has to carry one unbroken run.
    const int32_t first = count ? IndexOfKey(change.ids[0]) : -1;
    switch (change.type) {
      case PlaylistChangeType::kItemsAdded: {
        const int32_t at = PositionAfter(change.idAfter);
        // When the entry above has no row here, the added entries are left out rather than put in
        // a wrong place.
        if (at >= 0) AddRowsFor(change.ids, at);
        break;
      }
      case PlaylistChangeType::kItemsRemoved:
        if (first >= 0) RemoveRows(first, count);
        break;
      case PlaylistChangeType::kItemsUpdated:
        for (PlaylistUID id : change.ids) {
          const int32_t at = IndexOfKey(id);
          ITableRow* row = nullptr;
          if (at >= 0 && GetRows(at, &row, 1) && row) {
            // The cached fields are dropped before RowsChanged, so that whatever the table reads
            // in answer comes fresh from the playlist. GetRows gave a counted row, hence the
            // Release.
            static_cast<PlaylistRow*>(row)->Forget();
            row->Release();
            RowsChanged(at, 1);
          }
        }
        break;
      case PlaylistChangeType::kItemsMoved:
        if (first >= 0) MoveRun(first, count, change.idAfter);
        break;
      case PlaylistChangeType::kAllItemsRemoved:
        RemoveAllRows();
        break;
      case PlaylistChangeType::kAllItemsMoved:
        // A full reordering needs an ID for each row; a list of another length is ignored.
        if (count == GetRowCount()) Reorder(change.ids);
        break;
      default:
        break;
    }
    RedrawRows(0, -1);
  }

  void MoveRun(int32_t first, int32_t count, PlaylistUID idAfter) {
    std::vector<ITableRow*> run(size_t(count), nullptr);
    // GetRows hands out counted rows, and those references keep the run alive between its removal
    // and its insertion.
    if (!GetRows(first, run.data(), count)) return;
    RemoveRows(first, count);
    // Looked up after the removal because the rows below have moved up. With A B C D E and B C
    // going after D, the removal leaves A D E; D is at 1, so the run goes in at 2 and gives A D B
    // C E.
    const int32_t at = PositionAfter(idAfter);
    // If the target entry has no row, the run goes back to where it was.
    InsertRows(at < 0 ? first : at, run.data(), count);
    for (ITableRow* row : run) row->Release();
  }

  // The rows in the order of ids (every row's ID once).
  void Reorder(const PlaylistUIDList& ids) {
    // Sorts the rows by key and finds each ID by binary search, which avoids a scan of the whole
    // list for every ID.
    const int32_t count = GetRowCount();
    std::vector<ITableRow*> rows(size_t(count), nullptr);
    if (!GetRows(0, rows.data(), count)) return;
    std::sort(rows.begin(), rows.end(), [](ITableRow* a, ITableRow* b) { return a->GetKey() < b->GetKey(); });
    std::vector<ITableRow*> ordered;
    ordered.reserve(rows.size());
    for (PlaylistUID id : ids) {
      auto it = std::lower_bound(rows.begin(), rows.end(), id,
                                 [](ITableRow* row, PlaylistUID key) { return row->GetKey() < key; });
      if (it != rows.end() && (*it)->GetKey() == id) ordered.push_back(*it);
    }
    // An ID without a row leaves ordered shorter than rows, and then the old order stays. SetRows
    // runs while the references from GetRows are still held, so no row can vanish during the
    // exchange.
    if (ordered.size() == rows.size()) SetRows(0, ordered.data(), count);
    for (ITableRow* row : rows) row->Release();
  }

  // ---- the player's events ----

  int OnEvent(IPlayer* player, int32_t code, const TString<unsigned short>&) override {
    // Remembered before the update, because two rows may need drawing: the one that loses the mark
    // and the one that gains it.
    const PlaylistUID before = m_look->playingId.load();
    if (code == kPlayerPlaying) m_look->playing.store(true);
    if (code == kPlayerPlayFailed || code == kPlayerStopping) m_look->playing.store(false);
    // The event tells that the entry changed but isn't asked which; the player's status gives
    // entry and state together.
    if (code == kPlayerCurrentIDChanged) ReadPlaying(player);
    if (code == kPlayerPlaying || code == kPlayerPlayFailed || code == kPlayerStopping ||
        code == kPlayerCurrentIDChanged) {
      RedrawKey(before);
      RedrawKey(m_look->playingId.load());
    }
    return kOk;
  }

  void RedrawKey(uint32_t key) {
    // Drawing goes by the displayed place, hence DisplayIndexOfKey, where the edits above use
    // IndexOfKey. A key without a row draws nothing.
    const int32_t at = DisplayIndexOfKey(key);
    if (at >= 0) RedrawRows(at, at);
  }

  // ---- removal, move, undo and redo ----

  // The runs of neighbouring rows among ids (in list order), each with the entry above it; false
  // when an ID is not shown.
  bool Runs(const PlaylistUIDList& ids, std::vector<PlaylistUndoRun>* runs) {
    // Pairs each ID with its row index and sorts by index, so the order in which rows were
    // selected has no effect. For rows A B C D E and the IDs E, C, B the pairs are (1, B), (2, C),
    // (4, E), which gives the run B C below A and the run E below D.
    std::vector<std::pair<int32_t, PlaylistUID>> placed;
    for (PlaylistUID id : ids) {
      const int32_t at = IndexOfKey(id);
      if (at < 0) return false;
      placed.emplace_back(at, id);
    }
    std::sort(placed.begin(), placed.end());
    for (size_t i = 0; i < placed.size(); ++i) {
      if (i == 0 || placed[i].first != placed[i - 1].first + 1) {
        PlaylistUndoRun run;
        ITableRow* above = nullptr;
        // A run that starts at row 0 keeps kBeforeFirst. In other cases the row above is never
        // among the IDs, or it would belong to the run; it therefore stays in place during the
        // edit, and an undo can use it as an anchor.
        if (placed[i].first > 0 && GetRows(placed[i].first - 1, &above, 1) && above) {
          run.above = above->GetKey();
          above->Release();
        }
        runs->push_back(std::move(run));
      }
      runs->back().ids.Append(placed[i].second);
    }
    return true;
  }

  // Everything an undo needs is gathered before the removal, because neither neighbours nor fields
  // can be read afterwards. The record is pushed only once the playlist has accepted. The rows
  // themselves go when the playlist reports the change.
  void Remove(const PlaylistUIDList& ids) {
    QorPtr<IPlaylist> playlist = m_look->Playlist();
    if (!playlist) return;
    auto record = std::make_unique<PlaylistUndoRecord>();
    record->kind = PlaylistUndoRecord::kRemoval;
    for (PlaylistUID id : ids) record->ids.Append(id);
    if (!Runs(ids, &record->runs)) return;
    for (PlaylistUndoRun& run : record->runs)
      for (PlaylistUID id : run.ids) {
        PlaylistItemInfo* item = run.items.AppendNew();
        // One unreadable entry calls off the whole removal, since an undo couldn't bring that
        // entry back.
        if (!item || playlist->GetUIDInfo(id, item) != kOk) return;
      }
    if (playlist->RemoveItems(ids) < 0) return;
    std::lock_guard<std::recursive_mutex> guard(m_undoLock);
    // Push also empties the redo stack, whose records were made for a list that no longer exists
    // in that form.
    m_undo.Push(std::move(record));
  }

  // Every entry, as one removal that can be undone.
  void RemoveEverything() {
    // Goes through Remove, so clearing the list makes a single run below kBeforeFirst and one undo
    // brings it all back.
    const int32_t count = GetRowCount();
    PlaylistUIDList ids;
    for (int32_t i = 0; i < count; ++i) {
      ITableRow* row = nullptr;
      if (GetRows(i, &row, 1) && row) {
        ids.Append(row->GetKey());
        row->Release();
      }
    }
    if (ids.Count()) Remove(ids);
  }

  // Records the old neighbours while they can still be read, and the target for a later Redo. The
  // order of ids is kept as given for the playlist, while Runs works in list order. Nothing is
  // recorded when the playlist refuses.
  void Move(const PlaylistUIDList& ids, PlaylistUID target) {
    QorPtr<IPlaylist> playlist = m_look->Playlist();
    if (!playlist || ids.Count() == 0) return;
    auto record = std::make_unique<PlaylistUndoRecord>();
    record->kind = PlaylistUndoRecord::kMove;
    for (PlaylistUID id : ids) record->ids.Append(id);
    record->target = target;
    if (!Runs(ids, &record->runs)) return;
    if (playlist->MoveItems(ids, target) < 0) return;
    std::lock_guard<std::recursive_mutex> guard(m_undoLock);
    m_undo.Push(std::move(record));
  }

  // Puts each run back below its recorded entry. After B C and E were removed from A B C D E, it
  // adds B C after A and then E after D. It calls the playlist directly instead of Move or Remove,
  // so no new undo record comes of it.
  void Undo() {
    QorPtr<IPlaylist> playlist = m_look->Playlist();
    if (!playlist) return;
    // Held through the playlist calls, so that another undo or redo can't take a record while this
    // one is half applied.
    std::lock_guard<std::recursive_mutex> guard(m_undoLock);
    std::unique_ptr<PlaylistUndoRecord> record = m_undo.PopUndo();
    if (!record) return;
    for (PlaylistUndoRun& run : record->runs) {
      int answer;
      if (record->kind == PlaylistUndoRecord::kMove) {
        answer = playlist->MoveItems(run.ids, run.above);
      } else {
        // The entries come back with their own IDs.
        for (PlaylistItemInfo& item : run.items) item.flags |= kItemHasUid;
        answer = playlist->AddItems(run.items, run.above, nullptr);
      }
      // A refused step ends the undo, and the record, popped already, goes to neither stack.
      if (answer < 0) return;
    }
    m_undo.PushRedo(std::move(record));
  }

  // A removal runs through Remove, which copies the entries anew and pushes a new record, and
  // thereby empties the redo stack. A move is repeated with its recorded IDs and target.
  void Redo() {
    QorPtr<IPlaylist> playlist = m_look->Playlist();
    if (!playlist) return;
    std::lock_guard<std::recursive_mutex> guard(m_undoLock);
    std::unique_ptr<PlaylistUndoRecord> record = m_undo.PopRedo();
    if (!record) return;
    if (record->kind == PlaylistUndoRecord::kRemoval) {
      Remove(record->ids);
    } else if (playlist->MoveItems(record->ids, record->target) >= 0) {
      // Keep instead of Push, so the remaining redo records survive. The old record still fits,
      // because Undo had restored the order its runs describe.
      m_undo.Keep(std::move(record));
    }
  }

  // ---- type-ahead ----

  void ClearSearch() {
    std::lock_guard<std::mutex> guard(m_searchLock);
    m_search = Text();
    m_searchStart = 0;
  }

  // Works on copies and searches without m_searchLock: Search moves the cursor, and the hooks that
  // follow can lead to ClearSearch, which takes that same non-recursive lock.
  void TypeAhead(unsigned short c) {
    Text text;
    int32_t start;
    {
      std::lock_guard<std::mutex> guard(m_searchLock);
      unsigned short one[2] = {c, 0};
      m_search.Assign(one, 1, false);
      text = m_search;
      start = m_searchStart;
    }
    if (Search(text, start)) return;
    std::lock_guard<std::mutex> guard(m_searchLock);
    // A character that leads to no match is taken off again, so that it doesn't spoil the next
    // search. The length is tested anew because the text may have been cleared while the lock was
    // free.
    if (m_search.Length() > 0) m_search = Text(m_search.Chars(), m_search.Length() - 1);
  }

  void Backspace() {
    Text text;
    int32_t start;
    {
      std::lock_guard<std::mutex> guard(m_searchLock);
      if (m_search.IsEmpty()) return;
      m_search = Text(m_search.Chars(), m_search.Length() - 1);
      text = m_search;
      start = m_searchStart;
    }
    // Once the last character is gone there is nothing to look for, and cursor and selection stay.
    // Without the test an empty text would match the first row, as Contains finds it anywhere.
    if (!text.IsEmpty()) Search(text, start);
  }

  // Tries every start at which what still fits and compares with folded case: "TRA" is found in
  // "Blue Train" at index 5. A text shorter than what never enters the loop.
  static bool Contains(const Text& text, const Text& what) {
    const int n = text.Length(), m = what.Length();
    for (int i = 0; i + m <= n; ++i) {
      int j = 0;
      while (j < m && FoldTextCase(text.Chars()[i + j]) == FoldTextCase(what.Chars()[j])) ++j;
      if (j == m) return true;
    }
    return false;
  }

  // From the start row forward through the rows, wrapping once; a match becomes the cursor and the
  // selection and is scrolled into view.
  bool Search(const Text& text, int32_t start) {
    const int32_t count = GetRowCount();
    if (count == 0) return false;
    // A match in any one of these fields is enough, whether or not the table shows that column.
    static const char16_t* const kFields[] = {u"File", u"Name", u"Author", u"Artist", u"Genre"};
    for (int32_t n = 0; n < count; ++n) {
      // The remainder wraps the search round once: 5 rows from start 3 are visited as 3, 4, 0, 1,
      // 2.
      const int32_t at = (start + n) % count;
      ITableRow* row = nullptr;
      if (!GetRows(at, &row, 1) || !row) continue;
      const PlaylistItemInfo info = static_cast<PlaylistRow*>(row)->Info();
      const uint32_t key = row->GetKey();
      // Fields and key have been copied, so the row can be let go before the comparison.
      row->Release();
      for (const char16_t* field : kFields)
        if (Contains(PlaylistFieldText(Text(W(field)), info, at), text)) {
          // Raised around the calls below because they can trigger CursorChanged and
          // SelectionChanged, which would otherwise clear the text just typed.
          m_searching.store(true);
          SetCursorKey(key);
          EnsureRowVisible(key);
          TArray<uint32_t> selection;
          selection.Append(key);
          SetSelectedKeys(selection);
          m_searching.store(false);
          return true;
        }
    }
    return false;
  }

  // Shared rather than owned, because rows and columns hold it as well and may outlive the table.
  std::shared_ptr<PlaylistLook> m_look;
  std::function<void(IElement*)> m_contentsMade;
  // Keeps Fill and OnPlaylistChanged apart. Apply, AddRowsFor and MoveRun run with it held; it
  // isn't recursive, so they must not take it again.
  std::mutex m_rowLock;
  std::recursive_mutex m_undoLock;  // a redone removal pushes its new record while holding it
  PlaylistUndoStacks m_undo;
  std::mutex m_searchLock;
  Text m_search;            // under m_searchLock
  int32_t m_searchStart = 0;  // under m_searchLock
  // True while Search sets cursor and selection itself.
  std::atomic<bool> m_searching{false};
};

// ---- the window ----

namespace {

// Gives null when the font manager or the font can't be had; drawing and measuring test for that.
QorPtr<IFont> MakeFont(const FontDesc& description) {
  QorPtr<IFontManager> fonts;
  IFont* font = nullptr;
  if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_FontManager, fonts.Out(), nullptr) != kOk || !fonts ||
      !fonts->GetFont(&description, &font))
    return QorPtr<IFont>();
  return QorPtr<IFont>(font);
}

// The reader of the property set: each key names a resource of the interface.
struct StyleReader {
  // Both pointers are borrowed. ReadLook keeps the set held for as long as the reader is used, and
  // reads keys only when there is a set.
  IXmlElement* set;
  IZmlInterfaceDefinition* interface;

  Text Value(const char* key) const { return ElementAttribute(set, key); }
  // A key that is missing or names no known style gives a null style, which DrawStyle passes over.
  Style Image(const char* key) const {
    const Text name = Value(key);
    Style style;
    if (name.IsEmpty() || interface->FindImageStyle(name.Chars(), reinterpret_cast<IZmlImageStyle**>(style.Out())) != kOk)
      style.Reset();
    return style;
  }
  // The set of that name: normal, then the forms; a missing first, last or even form takes the
  // normal style, and a missing last-even form the last one.
  ImageSet Set(const std::string& key) const {
    ImageSet s;
    s.styles[kSetNormal] = Image(key.c_str());
    s.styles[kSetFirst] = Image((key + "_first").c_str());
    s.styles[kSetLast] = Image((key + "_last").c_str());
    s.styles[kSetEven] = Image((key + "_even").c_str());
    s.styles[kSetLastEven] = Image((key + "_last_even").c_str());
    for (ImageSetStyle form : {kSetFirst, kSetLast, kSetEven})
      if (!s.styles[form]) s.styles[form] = s.styles[kSetNormal];
    // Comes after the loop so that the last style already has its own fallback. If only the plain
    // style is named, last-even ends up with it too.
    if (!s.styles[kSetLastEven]) s.styles[kSetLastEven] = s.styles[kSetLast];
    return s;
  }
  // Leaves out untouched when the key is missing or names no rectangle, so the look's own defaults
  // stand. The conversion cuts fractions towards zero: -1.5 becomes -1.
  void Rect(const char* key, TRect* out) const {
    const Text text = Value(key);
    TRectF r{0, 0, 0, 0};
    if (!text.IsEmpty() && interface->FindRect(text.Chars(), &r) >= 0)
      *out = TRect{int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
  }
  // The answer tells whether a colour was found; ReadLook keeps it for the playing and current
  // song colours and ignores it for the rest.
  bool Colour(const char* key, uint32_t* out) const {
    const Text text = Value(key);
    return !text.IsEmpty() && interface->FindColor(text.Chars(), out) >= 0;
  }
  void Layout(const char* key, int32_t* out) const {
    const Text text = Value(key);
    if (!text.IsEmpty()) interface->ParseTextLayout(text.Chars(), out);
  }
  // The fallback goes in as the base for the named font and is also the result when there is no
  // name or the lookup fails. The copy is made again after a failure, as out may have been written
  // to.
  FontDesc Font(const char* key, const FontDesc& fallback) const {
    const Text text = Value(key);
    FontDesc out = fallback;
    if (text.IsEmpty() || interface->GetFont(text.Chars(), &fallback, &out) < 0) out = fallback;
    return out;
  }
};

// Null when the interface has no such property; callers then work with their defaults.
QorPtr<IXmlElement> StyleSet(IZmlInterfaceDefinition* interface) {
  IXmlElement* found = nullptr;
  if (interface->FindProperty(W(u"ZB2_PlaylistWindow"), &found) != kOk) found = nullptr;
  return QorPtr<IXmlElement>(found);  // handed out counted
}

// The markup's vertical scroll bar in the look of the set's "Scrollbar" element (else of the
// interface's scroll bars); its thickness. Null when the markup module makes none.
QorPtr<IElement> MakeScrollBar(IZmlInterfaceDefinition* interface, int32_t* thickness) {
  QorPtr<IElement> bar;
  QorPtr<IZmlScrollBar> styling;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ZmlVerticalScrollBar, bar.Out(), nullptr) != kOk || !bar ||
      bar->QueryInterface(IID_ZmlScrollBar, styling.Out(), true, nullptr) != kOk || !styling)
    return QorPtr<IElement>();
  QorPtr<IXmlElement> set = StyleSet(interface);
  // Not released here, because it is part of the set; the set stays held until style and thickness
  // have been read.
  IXmlElement* look = set ? set->FindChildNamed("Scrollbar", 0, kXmlElement) : nullptr;
  styling->ApplyStyle(interface, look);
  *thickness = styling->GetThickness(interface, look);
  return bar;
}

// Fills a fresh look. Without a property set the look keeps its defaults and just gets three fonts
// from the interface's default font.
void ReadLook(PlaylistLook* l, IZmlInterfaceDefinition* interface) {
  ParseOptions options;
  interface->GetParseOptions(options);
  QorPtr<IXmlElement> held = StyleSet(interface);
  IXmlElement* set = held.Get();
  const StyleReader r{set, interface};
  FontDesc header = options.defaultFont, headerSort = options.defaultFont, item = options.defaultFont;
  if (set) {
    l->playlistName = r.Value("playlistname");
    r.Rect("rect_borderoffset", &l->border);
    l->contentBackground = r.Image("img_content_background");
    l->headerBackground = r.Image("img_header_background");
    l->header = r.Set("img_header");
    l->sortHeader = r.Set("img_sortheader");
    l->column = r.Set("img_column");
    l->selectColumn = r.Set("img_selectcolumn");
    l->row = r.Set("img_row");
    l->selectedRow = r.Set("img_selectedrow");
    l->currentRow = r.Set("img_currentrow");
    l->currentSelectedRow = r.Set("img_currentselectedrow");
    // State sets without a style of their own look like the plain rows.
    if (!l->selectedRow.HasNormal()) l->selectedRow = l->row;
    if (!l->currentRow.HasNormal()) l->currentRow = l->row;
    // Has to follow the line above, so that currentRow already has its fallback. With only img_row
    // and img_currentrow given, a selected cursor row looks like the cursor row; with only
    // img_row, like a plain one.
    if (!l->currentSelectedRow.HasNormal()) l->currentSelectedRow = l->currentRow;
    l->playingRow = r.Image("img_playingrow");
    l->currentSongRow = r.Image("img_currentsongrow");
    l->item = r.Image("img_item");
    const Style dropHint = r.Image("img_drophintstyle");
    l->headerDropHint = r.Image("img_headerdrophintstyle");
    // One general hint image serves both drop markers unless a marker has an image of its own.
    if (!l->headerDropHint) l->headerDropHint = dropHint;
    l->itemDropHint = r.Image("img_itemdrophintstyle");
    if (!l->itemDropHint) l->itemDropHint = dropHint;
    l->sortForward = r.Image("img_sortheader_sortforwardimage");
    l->sortReverse = r.Image("img_sortheader_sortreverseimage");
    r.Rect("rect_headertext_offsets", &l->headerText);
    r.Rect("rect_headersorttext_offsets", &l->headerSortText);
    r.Rect("rect_itemtext_offsets", &l->itemText);
    header = r.Font("font_header", options.defaultFont);
    // Falls back to the heading font just read, not to the default font, so the rank matches its
    // heading unless told otherwise.
    headerSort = r.Font("font_headersort", header);
    item = r.Font("font_item", options.defaultFont);
    r.Colour("font_header_color", &l->headerColour);
    r.Colour("font_headersort_color", &l->headerSortColour);
    r.Colour("font_item_color", &l->itemColour);
    r.Colour("font_selecteditem_color", &l->selectedColour);
    r.Colour("font_currentitem_color", &l->currentColour);
    r.Colour("font_currentselecteditem_color", &l->currentSelectedColour);
    l->playingColourGiven = r.Colour("font_playingitem_color", &l->playingColour);
    l->currentSongColourGiven = r.Colour("font_currentsonbitem_color", &l->currentSongColour);
    r.Layout("font_header_justification", &l->headerLayout);
    r.Layout("font_headersort_justification", &l->headerSortLayout);
    r.Layout("font_item_justification", &l->itemLayout);
  }
  l->headerFont = MakeFont(header);
  l->headerSortFont = MakeFont(headerSort);
  l->itemFont = MakeFont(item);
}

}  // namespace

// An empty look is made at once because border and playlist queries read m_look without testing
// it, even before Configure.
PlaylistWindow::PlaylistWindow(IQorObject* outer)
    : ElementBase(&IID_Element, outer), m_look(std::make_shared<PlaylistLook>()) {}

// Does nothing if the detach has already torn the window down.
PlaylistWindow::~PlaylistWindow() { TearDown(); }

IElement* PlaylistWindow::Make(IExtensionHost* host) {
  void* out = nullptr;
  if (HandOutElement<PlaylistWindow, IElement>(&out, static_cast<IQorObject*>(host)) != kOk) return nullptr;
  return static_cast<IElement*>(out);
}

// Gives a borrowed pointer: the query adds no reference, so the caller has none to release. A null
// window or one of another kind gives null.
PlaylistWindow* PlaylistWindow::From(IElement* window) {
  void* face = nullptr;
  if (!window || window->QueryInterface(IID_PlaylistWindowKind, &face, false, nullptr) != kOk) return nullptr;
  return static_cast<PlaylistWindow*>(face);
}

// Answers whether the window is of this kind. Once the table exists the look isn't read again,
// since table, rows and columns already share the first one.
bool PlaylistWindow::Configure(IElement* window, IZmlWindowDefinition*, IZmlInterfaceDefinition* interface) {
  PlaylistWindow* self = From(window);
  if (!self || self->m_table) return self != nullptr;
  auto look = std::make_shared<PlaylistLook>();
  ReadLook(look.get(), interface);
  self->m_look = look;
  self->m_bar = MakeScrollBar(interface, &self->m_barThickness);
  return true;
}

void* PlaylistWindow::GetInterface(const Guid& iid) {
  // Handed out as a PlaylistWindow pointer, the very type From casts back to. Passing it through a
  // base class here would shift the address behind the void pointer.
  if (iid == IID_PlaylistWindowKind) return this;
  if (iid == IID_ComponentWindow) return static_cast<IComponentWindow*>(&m_component);
  return ElementBase::GetInterface(iid);
}

void PlaylistWindow::ComponentBorder(int32_t* out) const {
  const TRect& b = m_look->border;
  out[0] = b.left;
  out[1] = b.top;
  out[2] = b.right;
  out[3] = b.bottom;
}

// Null when the preferences or the section can't be opened; callers then skip loading and saving.
QorPtr<IPrefs> PlaylistWindow::ViewSection() {
  QorPtr<IPrefs> prefs;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk || !prefs ||
      prefs->OpenSection(W(u"zimbrel/gui/quarn/playlistview"), true) != kOk)
    prefs.Reset();
  return prefs;
}

// Building happens before the base sees the attach, tearing down after it has seen the detach. The
// test of m_table keeps a repeated attach from building a second table.
int32_t PlaylistWindow::Notify(int32_t code, intptr_t value) {
  HandleInterfaceWindowNotify(code, value);
  if (code == kNotifyAttached) RegisterMethods();
  if (code == kNotifyAttached && !m_table) Build();
  if (code == kZmlSaveColumnsNotification && m_table)
    if (QorPtr<IPrefs> prefs = ViewSection()) m_table->SaveColumns(prefs.Get());
  const int32_t answer = ElementBase::Notify(code, value);
  if (code == kNotifyDetached) TearDown();
  return answer;
}

// The steps depend on one another: saved sizes can be loaded only into columns that exist, and the
// callback has to be set before the attach at the end, during which the table calls it.
void PlaylistWindow::Build() {
  void* out = nullptr;
  if (HandOutElement<PlaylistTable, IElement>(&out, m_look) != kOk || !out) return;
  // The void pointer holds an IElement, so the cast goes through that type first. m_table keeps
  // the reference handed out here until TearDown.
  m_table = static_cast<PlaylistTable*>(static_cast<IElement*>(out));
  QorPtr<IPrefs> prefs = ViewSection();
  m_table->AddColumns(prefs.Get());
  if (prefs) m_table->LoadColumns(prefs.Get());
  m_table->OnContentsMade([this](IElement* contents) {
    AttachScrollBar(contents);
    BindScript();
  });
  // The table fills the window inside the border offsets.
  ElementEvent record{};
  record.parent = static_cast<IElement*>(this);
  // The rectangle's edges are offsets from fractions of the parent. Left and top stay at fraction
  // 0, right and bottom are at 1.0, so in a window 400 wide a right border of 5 puts the table's
  // right edge at 395, and it follows the window's size.
  record.rect = TableEdges();
  record.fractions[2] = 1.0;
  record.fractions[3] = 1.0;
  record.flags = kFlagVisible;
  record.attachFlags = 5;
  static_cast<IElement*>(m_table)->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
}

TRect PlaylistWindow::TableEdges() const {
  const TRect& b = m_look->border;
  // Right and bottom are negative because they count back from the far edges. With a border of 5
  // and a shown bar of 16 the right offset is -21.
  return TRect{b.left, b.top, -b.right - (m_barShown.load() ? m_barThickness : 0), -b.bottom};
}

// The window sets the speeds the bar reads upward: an arrow held scrolls 1000 pixels a second, the
// track held pages 8 times a second. The window watches the contents to know when the bar shows.
void PlaylistWindow::AttachScrollBar(IElement* contents) {
  SetProperty("arrowspeed", reinterpret_cast<void*>(intptr_t{1000}), kPropertyInteger);
  SetProperty("pagespeed", reinterpret_cast<void*>(intptr_t{8}), kPropertyInteger);
  // Added once. The pointer isn't counted, so ListenerNotify clears it when the contents detach,
  // and TearDown when the window goes first.
  if (!m_watched && contents->SetListener(static_cast<IElement*>(this), kListenerAdd)) m_watched = contents;
  if (!m_bar) return;
  m_bar->SetProperty("scrolldest", contents, kPropertyObject);
  const TRect& b = m_look->border;
  ElementEvent record{};
  record.parent = static_cast<IElement*>(this);
  // Both side edges count from the parent's right: with width 400, border 5 and thickness 16 the
  // bar spans 379 to 395, the very strip TableEdges leaves free.
  record.rect = TRect{-b.right - m_barThickness, b.top, -b.right, -b.bottom};
  record.fractions[0] = record.fractions[2] = record.fractions[3] = 1.0;
  record.flags = kFlagShownRequested | kFlagVisible;
  record.attachFlags = 4;
  m_bar->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
}

// The contents' geometry: the bar shows while the rows are taller than the view, and the table
// gives way to it.
int32_t PlaylistWindow::ListenerNotify(int32_t code, IElement* watched, intptr_t value) {
  // The test of m_table matters because ShowScrollBar uses it, and notifications may still arrive
  // while TearDown is at work.
  if (watched == m_watched && m_table) {
    if (code == kNotifyGeometry && value) {
      const auto* g = reinterpret_cast<const ElementGeometry*>(value);
      // Rows that just fill the view need no bar, hence the strict comparison.
      ShowScrollBar(g->height < g->contentHeight);
    } else if (code == kNotifyAttached) {
      // The attach notification isn't read for a geometry, so the sizes are asked for.
      TPoint size{0, 0}, content{0, 0};
      watched->QueryInfo(kInfoSize, &size, sizeof size);
      watched->QueryInfo(kInfoContentSize, &content, sizeof content);
      ShowScrollBar(size.y < content.y);
    }
  }
  if (code == kNotifyDetached && watched == m_watched) m_watched = nullptr;
  return ElementBase::ListenerNotify(code, watched, value);
}

// Alters the table's edges and leaves the bar alone. The exchange stores the new state and returns
// the old one, so a geometry report with the same answer ends here instead of resizing the table
// again.
void PlaylistWindow::ShowScrollBar(bool shown) {
  if (shown == m_barShown.exchange(shown)) return;
  ElementChange change{};
  change.target.edges = TableEdges();
  static_cast<IElement*>(m_table)->HandleEvent(kChangeEdges, 0, 0, &change, nullptr, 0, 0);
}

QorPtr<IElement> PlaylistWindow::ScrollBar() { return m_bar; }

// Runs from the contents callback, after the table's Bind, so the playlist is already known. It
// hangs a data object named "playlist" holding the playlist's script value on the window's script
// object. An existing child or a missing playlist ends it early.
void PlaylistWindow::BindScript() {
  void* face = nullptr;
  // Asked for without a reference; the window's script object is used only within this call.
  if (QueryInterface(IID_ScriptObject, &face, false, nullptr) != kOk || !face) return;
  auto* window = static_cast<IScriptObject*>(face);
  m_global.Take(window);
  QorPtr<IPlaylist> playlist = Playlist();
  QorPtr<IScriptObject> script, child;
  auto* container = static_cast<IScriptContainer*>(window->QueryScriptInterface(IID_ScriptContainer));
  if (m_playlistChild || !playlist || !container ||
      playlist->QueryInterface(IID_ScriptObject, script.Out(), true, nullptr) != kOk || !script ||
      QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptDataObject, child.Out(), nullptr) != kOk || !child)
    return;
  auto* data = static_cast<IScriptData*>(child->QueryScriptInterface(IID_ScriptData));
  Text value;
  script->GetValue(value);
  child->SetName(Text(W(u"playlist")));
  // Remembered only if the container accepted it, so UnbindScript removes nothing that was never
  // added.
  if (data && data->SetText(value) && container->AddChild(child.Get())) m_playlistChild = child;
}

// Leaves the global in any case and removes the child only if BindScript added one. Without the
// container the reference is still dropped.
void PlaylistWindow::UnbindScript() {
  m_global.Leave();
  if (!m_playlistChild) return;
  void* face = nullptr;
  if (QueryInterface(IID_ScriptObject, &face, false, nullptr) == kOk && face)
    if (auto* container = static_cast<IScriptContainer*>(
            static_cast<IScriptObject*>(face)->QueryScriptInterface(IID_ScriptContainer)))
      container->RemoveChildObject(m_playlistChild.Get());
  m_playlistChild.Reset();
}

// Clearing m_table first makes a second call return at once and lets notifications during the
// teardown find no table. Then the helpers go before the table: script, listener on its contents,
// scroll bar. The column sizes are saved while the table is still attached, and the last step
// returns the reference taken in Build.
void PlaylistWindow::TearDown() {
  PlaylistTable* table = m_table;
  m_table = nullptr;
  if (!table) return;
  UnbindScript();
  if (m_watched) m_watched->SetListener(static_cast<IElement*>(this), kListenerRemove);
  m_watched = nullptr;
  if (m_bar) m_bar->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
  if (QorPtr<IPrefs> prefs = ViewSection()) table->SaveColumns(prefs.Get());
  static_cast<IElement*>(table)->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
  static_cast<IElement*>(table)->Release();
}

// The smart pointer takes over a reference without adding one, hence the AddRef. Null before Build
// and after TearDown.
QorPtr<ITable> PlaylistWindow::Table() {
  QorPtr<ITable> table;
  if (m_table) {
    m_table->AddRef();
    table = QorPtr<ITable>(static_cast<ITable*>(m_table));
  }
  return table;
}

// The counts live in the table, so a window without one reports 0.
size_t PlaylistWindow::UndoCount() { return m_table ? m_table->UndoCount() : 0; }
size_t PlaylistWindow::RedoCount() { return m_table ? m_table->RedoCount() : 0; }

// ---- the script methods ----

namespace {

enum Selector : intptr_t {
  kGetPlaylist,
  kGetCurrentItem,
  kGetSelection,
  kSetCurrentItem,
  kSetSelection,
  kScrollToShowItem,
  kScrollToItem,
};
struct Method {
  const char16_t* name;
  Selector selector;
};
// Ties each script name to the selector that Call switches on. A new method needs a selector, an
// entry here and a case there, else the call ends in kErrNotFound.
constexpr Method kMethods[] = {
    {u"GetPlaylist", kGetPlaylist},         {u"GetCurrentItem", kGetCurrentItem},
    {u"GetSelection", kGetSelection},       {u"SetCurrentItem", kSetCurrentItem},
    {u"SetSelection", kSetSelection},       {u"ScrollToShowItem", kScrollToShowItem},
    {u"ScrollToItem", kScrollToItem},
};

// Null for a null object or one that holds no data, so callers can chain it and test once.
IScriptData* DataOf(IScriptObject* object) {
  return object ? static_cast<IScriptData*>(object->QueryScriptInterface(IID_ScriptData)) : nullptr;
}

// Writes the value as a signed number, so 4294967295 appears as -1. A null target is passed over.
void SetNumber(IScriptData* data, uint32_t value) {
  Text text;
  text.AppendFormat(W(u"%d"), int32_t(value));
  if (data) data->SetText(text);
}

// Reports the message to the script and returns the code for an error already reported.
int Failed(ScriptCallContext* context, const char16_t* message) {
  ReportScriptError(context, Text(W(message)));
  return kScriptReported;
}

// The IDs of SetSelection: exactly one argument, an array whose elements all read as unsigned numbers.
bool ReadIdArray(ScriptCallContext* context, TArray<uint32_t>* ids) {
  IScriptData* params = DataOf(context->params);
  if (!params || params->GetCount() != 1) return false;
  IScriptData* array = DataOf(params->GetElement(0));
  if (!array || !array->IsArray()) return false;
  for (int i = 0; i < array->GetCount(); ++i) {
    uint32_t id = 0;
    IScriptObject* element = array->GetElement(i);
    // The first element that isn't a readable scalar fails the whole call. IDs read before it stay
    // in the list, which the caller then discards. An empty array passes and leads to an empty
    // selection.
    if (!DataOf(element) || !DataOf(element)->IsScalar() || !ScriptValue::ReadUnsigneds(&id, element, 1)) return false;
    ids->Append(id);
  }
  return true;
}

int Call(ScriptCallContext* context) {
  // The value RegisterMethods passed as this; both sides must use the same pointer type.
  auto* window = reinterpret_cast<PlaylistWindow*>(context->context);
  // A counted reference, so the table lasts through the call even if the window is torn down
  // meanwhile. It may be null, and each case has an answer for that.
  QorPtr<ITable> table = window->Table();
  // Only GetCurrentItem and GetSelection look at this; GetPlaylist takes whatever arguments it is
  // given.
  const bool none = UnpackScriptArguments(context, ZB_SCRIPT_ARGS("")) >= 0;
  IScriptData* result = DataOf(context->result);
  switch (context->selector) {
    case kGetPlaylist: {
      QorPtr<IPlaylist> playlist = window->Playlist();
      if (!playlist) return Failed(context, u"No playlist available");
      QorPtr<IScriptObject> script;
      if (playlist->QueryInterface(IID_ScriptObject, script.Out(), true, nullptr) != kOk || !script)
        return kErrUnimplemented;
      Text value;
      script->GetValue(value);
      if (result) result->SetText(value);
      return kOk;
    }
    case kGetCurrentItem:
      if (!none) return kScriptBadArguments;
      SetNumber(result, table ? table->GetCursorKey() : 0);
      return kOk;
    case kGetSelection: {
      if (!none) return kScriptBadArguments;
      TArray<uint32_t> keys;
      if (table) table->GetSelectedKeys(&keys);
      // Makes the result an empty array first, so a script gets an array even when nothing is
      // selected.
      if (result) result->SetCount(0);
      for (uint32_t key : keys) SetNumber(result ? DataOf(result->AddElement()) : nullptr, key);
      return kOk;
    }
    case kSetCurrentItem: {
      uint32_t id = 0;
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("U"), &id) < 0) return kScriptBadArguments;
      if (!table || !table->SetCursorKey(id))
        return Failed(context, u"Unable to set playlist display's current ID - the ID specified is not in the playlist.");
      return kOk;
    }
    case kSetSelection: {
      TArray<uint32_t> ids;
      if (!ReadIdArray(context, &ids)) return kScriptBadArguments;
      if (!table || !table->SetSelectedKeys(ids))
        return Failed(context, u"Unable to set playlist display's selection - at least one of the IDs specified is "
                               u"not in the playlist.");
      return kOk;
    }
    case kScrollToShowItem: {
      uint32_t id = 0;
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("U"), &id) < 0) return kScriptBadArguments;
      // The lookup comes before the scrolling, so an unknown ID fails without moving the view.
      if (!table || table->IndexOfKey(id) < 0 || !table->EnsureRowVisible(id))
        return Failed(context, u"Unable to scroll the playlist display to show the specified item - the IDs specified "
                               u"is not in the playlist.");
      return kOk;
    }
    case kScrollToItem: {
      uint32_t id = 0;
      Text where;
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("UW"), &id, &where) < 0) return kScriptBadArguments;
      const bool bottom = CompareTextWithA(where, "bottom", TextCase::Ignore) == 0;
      // Case doesn't matter: "Bottom" and "TOP" are accepted, while "middle" counts as a bad
      // argument, not as an unknown item.
      if (!bottom && CompareTextWithA(where, "top", TextCase::Ignore) != 0) return kScriptBadArguments;
      if (!table || table->IndexOfKey(id) < 0 || !table->ScrollToRow(id, bottom))
        return Failed(context, u"Unable to scroll the playlist display to the specified item - the IDs specified is "
                               u"not in the playlist.");
      return kOk;
    }
  }
  return kErrNotFound;
}

}  // namespace

void PlaylistWindow::RegisterMethods() {
  // A window attached again keeps its first registration.
  if (!m_methods)
    m_methods = RegisterWindowMethods(this, u"Quarn Playlist Window", u"/zimbrel/help/playlistwin/", kMethods, &Call,
                                      reinterpret_cast<intptr_t>(this));
}

QorPtr<IPlaylist> PlaylistWindow::Playlist() { return m_look->Playlist(); }

// Makes a table without a window around it: one font for headings, ranks and cells, and the
// default columns, as no preferences are passed. Fill by itself sets no listener. Without a media
// core the table comes back with columns and no rows; null means the table itself couldn't be
// made.
QorPtr<ITable> NewPlaylistTable(const TString<unsigned short>& playlistName, const FontDesc& font,
                                QCreateInstanceProc create) {
  auto look = std::make_shared<PlaylistLook>();
  look->playlistName = playlistName;
  look->headerFont = MakeFont(font);
  look->headerSortFont = look->headerFont;
  look->itemFont = look->headerFont;
  void* out = nullptr;
  if (HandOutElement<PlaylistTable, IElement>(&out, look, create) != kOk || !out) return QorPtr<ITable>();
  auto* table = static_cast<PlaylistTable*>(static_cast<IElement*>(out));
  table->AddColumns(nullptr);
  QorPtr<IMediaCore> core;
  if (QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, core.Out(), nullptr) == kOk && core)
    table->Fill(core.Get());
  // Takes over the reference handed out above, so unlike in PlaylistWindow::Table no AddRef is
  // needed.
  return QorPtr<ITable>(static_cast<ITable*>(table));
}

}  // namespace gui
