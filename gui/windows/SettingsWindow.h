// SettingsWindow: the window type CLSID_SettingsWindowType, which shows one settings page at a time,
// chosen from the application's settings tree (gui/packages/PrefsTree.h), under a navigation menu:
//
// - The menu (a toolkit menu bar named "settings menu" along the window's top) is built for the node
//   shown: for the node and each of its ancestors below the root, from the topmost down, a node
//   with siblings becomes a submenu under its own title listing its parent's children (a child with
//   children nests a submenu of the same kind, a child without becomes an item), and a node
//   without siblings a plain item. Choosing an item shows its node's page and builds the menu again.
// - A page is the dialog of the node's settings page (ISettingsPage of the node's class ID; when the
//   class makes none, the "noSettings" page, CLSID_NoSettingsPrefsPage), made by the application
//   state inside a new container below the menu, with a vertical and a horizontal scroll bar
//   pointed at it. The old container plays its extro and goes after the window's
//   "AnimationDuration" (1000 ms when absent); the new one plays its intro over the same time. The
//   intro and extro reach every window of the page. A page without a dialog leaves the one shown in
//   place; choosing the page shown changes nothing.
// - The node first shown is the one of the window's current identifier, else the first child of the
//   tree's first child. The root is no page: an identifier of the root counts as none.
//
// The look comes from the style set "ZB2_SettingsWindow": "img_background" (drawn over the whole
// window) and "rect_borderoffset" (the border offsets a display reads, all zero when absent).
//
// On the built-in network page (CLSID_NetworkPrefsPage) the dialog also answers the proxy methods
// of gui/windows/ProxyMethods.h: the proxy section is out of every other script's reach.
//
// Threading: built and driven on the GUI thread (attach, menu choices); drawn on the window's
// thread; the container switch runs under the window's lock.
//
// Ownership: the host holds the kind; the kind holds the menu and the current container while
// attached.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/TString.h"
#include "gui/IComponentWindow.h"
#include "gui/windows/CentreComponent.h"
#include "toolkit/IMenu.h"
#include "toolkit/element/ElementBase.h"

class IZmlImageStyle;
class IZmlInterfaceDefinition;
class IZmlWindowDefinition;

namespace gui {

struct PrefsNode;

// One entry of the settings menu: a submenu with its entries, or an item standing for the node at
// its index of the node list.
struct SettingsMenuEntry {
  TString<unsigned short> title;
  int32_t index = -1;  // -1 for a submenu
  std::vector<SettingsMenuEntry> entries;
};

// The menu for node (the bar's entries), the node list filled in the items' order; empty for the
// root or null.
std::vector<SettingsMenuEntry> PlanSettingsMenu(const PrefsNode* node, std::vector<const PrefsNode*>* nodes);

class SettingsWindow final : public ElementBase {
 public:
  explicit SettingsWindow(IQorObject* outer);
  ~SettingsWindow() override;

  static IElement* Make(IExtensionHost* host);
  // The style reader: the interface's property set "ZB2_SettingsWindow".
  static bool Configure(IElement* window, IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interface);
  static SettingsWindow* From(IElement* window);

  void* GetInterface(const Guid& iid) override;
  bool Draw(ISurface* target, const DrawContext* context) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;

  // The node shown (its index in the settings tree), -1 before any.
  int32_t CurrentNode();
  // The menu bar (counted), null before the first page.
  QorPtr<IMenu> Menu();
  // The dialog of the page shown (counted), null before the first page.
  QorPtr<IElement> Page();
  // Shows the node of that index as a choice from the menu does, on the window's thread; false
  // while the window is in no toolkit window.
  bool Choose(uint32_t nodeIndex);

 private:
  friend class CentreComponent<SettingsWindow>;
  static constexpr const char16_t* kComponentTitle = u"Settings";
  void ComponentBorder(int32_t* out) const { std::copy(m_border, m_border + 4, out); }
  // Its subtitle: the node shown.
  class Component final : public CentreComponent<SettingsWindow> {
   public:
    using CentreComponent::CentreComponent;
    TString<unsigned short>* GetSubtitle(TString<unsigned short>* out) override;
  };

  class PostedChoice;

  void Start();
  void ShowNode(uint32_t nodeIndex);
  void ShowPage(const PrefsNode* node, bool fromMenu);
  void BuildMenu(const PrefsNode* node);
  int32_t MenuHeight();
  int32_t AnimationDuration();
  void Layout();

  std::mutex m_lock;
  QorPtr<IZmlImageStyle> m_background;
  int32_t m_border[4] = {0, 0, 0, 0};
  QorPtr<IMenu> m_menu;
  std::vector<const PrefsNode*> m_nodes;  // the menu's items, by id
  int32_t m_current = -1;
  QorPtr<IElement> m_container;
  QorPtr<IElement> m_page;
  QorPtr<IElement> m_vertical;
  QorPtr<IElement> m_horizontal;
  Component m_component{this};
};

}  // namespace gui
