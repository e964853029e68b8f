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
// Script methods (class "Quarn Playlist Window"): GetPlaylist, GetCurrentItem, GetSelection,
// SetCurrentItem("U"), SetSelection(array of IDs), ScrollToShowItem("U"), ScrollToItem("UW": "top" or
// "bottom"); an ID not shown is reported with the method's message and answers -4.
//
// Ownership: the host holds the kind; the kind holds the table while attached. Rows and columns
// are counted by the table and share the window's look.
#pragma once

#include <memory>

#include "framework/foundation/QorClient.h"
#include "framework/foundation/TString.h"
#include "surface/IFont.h"
#include "toolkit/element/ElementBase.h"

class IPlaylist;
class IPrefs;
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

  // The table (counted), null before the window is attached.
  QorPtr<ITable> Table();
  // The playlist shown (counted), null while unbound.
  QorPtr<IPlaylist> Playlist();
  // The number of undo and redo records.
  size_t UndoCount();
  size_t RedoCount();

 private:
  void Build();
  void RegisterMethods();
  void TearDown();
  QorPtr<IPrefs> ViewSection();

  std::shared_ptr<PlaylistLook> m_look;
  PlaylistTable* m_table = nullptr;  // counted while attached
  bool m_methods = false;
};

// A playlist table as the window has it, over the named playlist of the core with the default
// columns, its text in font, outside any window and never listening (what the benchmark draws),
// its toolkit table made by create. Counted for the caller; null when it cannot be made.
QorPtr<ITable> NewPlaylistTable(const TString<unsigned short>& playlistName, const FontDesc& font,
                                QCreateInstanceProc create);

}  // namespace gui
