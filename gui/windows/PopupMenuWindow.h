// PopupMenuWindow: the window type CLSID_PopupMenuWindowType, a window that opens the player's
// context menu where the user releases the right mouse button over it: Player (play or stop,
// pause), Setup, Window (minimise, always on top, close) and Exit. Every entry runs its script with
// the window's script object as "this"; the labels come from the "topmenu" texts of the current
// language, the looks from the interface's style set "ZB2_PopupMenu" (MenuLooks).
//
// The menu is built at the first release and kept; each time it opens the play entry reads the
// "player.stop" text while player "default" plays or is paused ("player.play" when stopped), the
// pause entry is checked while paused and the on-top entry while the window stays on top.
//
// Threading: the GUI thread (styles applied, input, commands).
//
// Ownership: the host holds the kind; the kind holds the root menu, which holds its entries.
#pragma once

#include "core/player/IPlayer.h"
#include "gui/windows/MenuLooks.h"
#include "toolkit/element/ElementBase.h"

class IZmlInterfaceDefinition;
class IZmlWindowDefinition;

namespace gui {

class PopupMenuWindow final : public ElementBase {
 public:
  explicit PopupMenuWindow(IQorObject* outer);
  ~PopupMenuWindow() override;

  static IElement* Make(IExtensionHost* host);
  // The type's configure step: the looks of the interface.
  static bool Configure(IElement* window, IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interface);

  void* GetInterface(const Guid& iid) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;

  // Opens the menu at the point (the window's coordinates); false when it could not open.
  bool Show(const TPoint& point);

 private:
  void Build();
  void RunCommand(int32_t id);

  MenuLooks m_looks;
  MenuScripts m_scripts;
  QorPtr<IMenu> m_root;
  IZmlMenuItem* m_playItem = nullptr;     // held by their menus
  IZmlMenuItemEx* m_pauseItem = nullptr;
  IZmlMenuItemEx* m_onTopItem = nullptr;
  QorPtr<IPlayer> m_player;
};

}  // namespace gui
