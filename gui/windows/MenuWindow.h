// MenuWindow: the window of the "menu" component (CLSID_MenuComponent), the player's menu bar with
// the drop-down menus File, View, Audio, Playlist and Help, which a display window places along
// its top edge when asked for the component's class ID (the first of the program's default
// displays). The bar is itself a toolkit menu (IMenu) whose items are the five menus; each menu is a
// MenuSource list. Every entry runs its script with the script object of the bar's parent (the
// display window) as "this": the View entries call that window's DisplayWindow and ToggleWindow.
//
// Looks: the style set "ZB2_TopMenu" of the interface the bar is opened on (MenuBarLooks); without
// it the bar and every list are flat half-clear grey fills and nothing fades. The style set
// "devtest" with "devtestmode" true leaves out the Interfaces sub-menu, the Player, Navigation bar
// and Online entries and the Audio menu, and the Settings entry opens "ZB2_DevTestSetup".
//
// The Interfaces and Remotes sub-menus of File list the installed interfaces and are filled again
// whenever the GUI object reports that the list changed (event 128): their scripts name an
// interface by its id of this run. The save-streams entry turns the "savestreams" preference of
// "zimbrel/player" over and shows it, from the bar's making on. The View entries are checked while the
// display window shows a display of their name, counted again whenever a menu of the bar opens.
//
// Threading: the GUI thread (attach, styles, input, commands); the GUI object's event may come
// from another thread: the script table is guarded, the toolkit guards its menus.
//
// Ownership: made stand-alone (its own host); each list is held by the entry that opens it, each
// entry by its menu. The bar holds its style images and is a listener of the GUI object from its
// making to its end.
#pragma once

#include <mutex>
#include <vector>

#include "framework/foundation/ExtensionHostObject.h"
#include "gui/IComponentWindow.h"
#include "gui/IQuarnGui.h"
#include "gui/windows/MenuLooks.h"
#include "gui/windows/MenuSource.h"

namespace gui {

class MenuWindow final : public ForwardedMenu {
 public:
  MenuWindow();
  ~MenuWindow() override;

  // A new bar answered as iid (only IComponentWindow is served: else kErrUnknownType).
  static int Create(const Guid& iid, void** out);

  void* GetInterface(const Guid& iid) override;
  bool Draw(ISurface* target, const DrawContext* context) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;

  // Empties the Interfaces and Remotes sub-menus and fills them from the installed interfaces.
  void RefreshInterfaceMenus();
  // Runs the entry's script (an id without one does nothing).
  void OnCommand(int32_t id);

 private:
  class Component final : public ForwardingFace<MenuWindow, IComponentWindow> {
   public:
    using ForwardingFace::ForwardingFace;
    int32_t Reserved() override { return 0; }
    TString<unsigned short>* GetTitle(TString<unsigned short>* out) override;
    TString<unsigned short>* GetSubtitle(TString<unsigned short>* out) override;
    int32_t GetKind() override { return kComponentTop; }
    int32_t GetSize() override;
    int32_t* GetBorderOffsets(int32_t* out) override;
    bool Open(IZmlInterfaceDefinition* interfaceDefinition, const unsigned short* parameter) override;
  };
  class Listener final : public IGuiListener {
   public:
    explicit Listener(MenuWindow* outer) : m_outer(outer) {}
    int OnGuiEvent(int32_t code, uintptr_t first, uintptr_t second) override;
    void Destroy() override {}

   private:
    MenuWindow* const m_outer;
  };
  // A View entry: checked while a display of its name is open.
  struct Toggle {
    const char* name;
    IZmlMenuItemEx* item;  // held by its menu
  };

  // Reads the looks of an interface the bar was not styled by yet; the bar is built again after.
  void TakeStyles(IZmlInterfaceDefinition* interface);
  void Build();
  IMenu* AddSubMenu(IMenu* parent, const char* key, const ZmlItemLook* looks);
  void AddCommand(IMenu* menu, const char* key, const char16_t* script);
  IZmlMenuItemEx* AddCheck(IMenu* menu, const char* key, const char16_t* script, const ZmlItemLook* looks,
                           bool checked);
  void AddToggle(IMenu* menu, const char* key, const char* name, const char16_t* script, bool display,
                 bool checked);
  void UpdateToggles();
  int32_t RowEnd();

  Component m_component{this};
  Listener m_listener{this};
  QorPtr<IQuarnGui> m_gui;  // while listening
  MenuBarLooks m_looks;
  IZmlInterfaceDefinition* m_styledBy = nullptr;  // compared only, never called; under m_scriptLock
  bool m_built = false;                             // under m_scriptLock
  std::recursive_mutex m_scriptLock;  // guards the scripts, the sub-menus and the checks
  MenuScripts m_scripts;
  IMenu* m_skins = nullptr;  // held by their entries
  IMenu* m_remotes = nullptr;
  IZmlMenuItemEx* m_saveStreams = nullptr;
  int32_t m_saveStreamsId = 0;
  std::vector<Toggle> m_toggles;
};

}  // namespace gui
