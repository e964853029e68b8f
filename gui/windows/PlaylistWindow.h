// PlaylistWindow: the window type CLSID_PlaylistWindowType, one playlist of the core shown as a
// table (the toolkit's table, through a TableBase of its own: PlaylistTable in PlaylistWindow.cpp).
// The columns are "#" and those named by the stored list "ColumnNames" of the preference section
// "zimbrel/gui/quarn/playlistview" (else Name, Artist, Time), their sizes kept there too. A header
// click sorts the view (PlaylistFields.h); Delete removes the selected entries and Ctrl+D every
// entry, each as one step that Ctrl+Z undoes (the entries come back in place with their IDs) and
// Ctrl+Y redoes, ten steps deep; a drag of rows moves the entries (also undoable) unless the view
// is sorted, which the status hub is told; Enter and a double click play an entry; typed
// characters find the next entry whose file, name, author, artist or genre holds them.
//
// The look comes from the interface's property set "ZB2_PlaylistWindow": image sets for rows,
// headers and columns (each with "_first", "_last", "_even" and "_last_even" forms), the row
// state sets, the playing row's style, fonts, colours, justifications and text offsets, and
// "rect_borderoffset" (the table's inset in the window) and "playlistname".
//
// Threading: the playlist's changes arrive on its worker thread and the player's events on its
// event thread; keys on the GUI thread; drawing on the window's thread. The table guards itself;
// the window's row lock orders the playlist's batches, its undo lock the undo records.
//
// A display window shows it through its IComponentWindow face (a centre display titled "Playlist").
//
// The markup's vertical scroll bar runs along the right edge (its look from the set's "Scrollbar"
// element, else the interface's scroll bars) while the rows are taller than the view; the table
// gives way to it. Its thumb follows the view; dragging it, the wheel and the page keys scroll.
//
// Scripts reach the window as ":playlistwin" (the window opened last of those open, see
// WindowGlobalName.h) and its playlist's script object as "playlist" under the window.
//
// Script methods (class "Quarn Playlist Window"): GetPlaylist, GetCurrentItem, GetSelection,
// SetCurrentItem("U"), SetSelection(array of IDs), ScrollToShowItem("U"), ScrollToItem("UW": "top" or
// "bottom"); an ID not shown is reported with the method's message and answers -4.
//
// Ownership: the host holds the kind; the kind holds the table while attached. Rows and columns
// are counted by the table and share the window's look.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>

#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TString.h"
#include "gui/IComponentWindow.h"
#include "gui/windows/CentreComponent.h"
#include "gui/windows/WindowGlobalName.h"
#include "surface/IFont.h"
#include "toolkit/element/ElementBase.h"

class IPlaylist;
class IPrefs;
class IScriptObject;
class ITable;
class IZmlInterfaceDefinition;
class IZmlWindowDefinition;

namespace gui {

struct PlaylistLook;
class PlaylistTable;

class PlaylistWindow final : public ElementBase {
 public:
  explicit PlaylistWindow(IQorObject* outer);
  ~PlaylistWindow() override;

  static IElement* Make(IExtensionHost* host);
  // The style reader: the interface's property set "ZB2_PlaylistWindow".
  static bool Configure(IElement* window, IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interface);
  static PlaylistWindow* From(IElement* window);

  void* GetInterface(const Guid& iid) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ListenerNotify(int32_t code, IElement* watched, intptr_t value) override;

  // The table (counted), null before the window is attached.
  QorPtr<ITable> Table();
  // The playlist shown (counted), null while unbound.
  QorPtr<IPlaylist> Playlist();
  // The number of undo and redo records.
  size_t UndoCount();
  size_t RedoCount();
  // The vertical scroll bar beside the table (counted), null when the markup module made none;
  // whether the rows overflow the table so that it shows.
  QorPtr<IElement> ScrollBar();
  bool ScrollBarShown() const { return m_barShown.load(); }

 private:
  // How a display window shows it inside a frame: the centre, titled "Playlist", inset by the
  // border offsets.
  friend class CentreComponent<PlaylistWindow>;
  static constexpr const char16_t* kComponentTitle = u"Playlist";
  using Component = CentreComponent<PlaylistWindow>;
  void ComponentBorder(int32_t* out) const;

  void Build();
  void RegisterMethods();
  void TearDown();
  QorPtr<IPrefs> ViewSection();
  // The bar along the right edge, scrolling the table's contents (once the table has made them).
  void AttachScrollBar(IElement* contents);
  // ":playlistwin" for this window, and its "playlist" child: the shown playlist's script object.
  void BindScript();
  void UnbindScript();
  // Whether the rows overflow the view: the table gives way to the bar or takes its room back.
  void ShowScrollBar(bool shown);
  // The table inside the border offsets, its right edge left of the bar while the bar shows.
  TRect TableEdges() const;

  std::shared_ptr<PlaylistLook> m_look;
  PlaylistTable* m_table = nullptr;  // counted while attached
  bool m_methods = false;
  Component m_component{this};
  QorPtr<IElement> m_bar;         // made at configuration, attached with the table's contents
  int32_t m_barThickness = 10;
  IElement* m_watched = nullptr;  // the table's contents while the window listens to them
  std::atomic<bool> m_barShown{false};
  WindowGlobalName m_global{u"playlistwin"};
  QorPtr<IScriptObject> m_playlistChild;  // in the window's script object while bound
};

// A playlist table as the window has it, over the named playlist of the core with the default
// columns, its text in font, outside any window and never listening (what the benchmark draws),
// its toolkit table made by create. Counted for the caller; null when it cannot be made.
QorPtr<ITable> NewPlaylistTable(const TString<unsigned short>& playlistName, const FontDesc& font,
                                QCreateInstanceProc create);

}  // namespace gui
