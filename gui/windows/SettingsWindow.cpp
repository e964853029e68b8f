/*
 * Runs a window that shows one settings page at a time below a menu leading to the pages of the
 * settings tree. Attaching calls Start, which picks a node, builds the menu and shows the page; a
 * menu choice is posted to the window's thread and comes back through ShowNode to ShowPage.
 * ShowPage builds the new container and dialog completely before it swaps them with the old ones,
 * and Layout then attaches or detaches the scroll bars. Menu, page, bars, node list and current
 * index are shared under m_lock, which is released before calls into other elements while a page
 * is switched.
 */
#include "gui/windows/SettingsWindow.h"

#include <algorithm>

#include "audio/system/contract/ISettingsPage.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/QorObject.h"
#include "gui/IGuiClasses.h"
#include "gui/app/AppState.h"
#include "gui/app/GuiServices.h"
#include "gui/app/QuarnGui.h"
#include "gui/packages/PrefsTree.h"
#include "gui/windows/MenuLooks.h"
#include "gui/windows/PlayerElements.h"
#include "gui/windows/ProxyMethods.h"
#include "gui/windows/WindowKind.h"
#include "ioworks/archives/IMemoryArchive.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/IFont.h"
#include "toolkit/IMenuItem.h"
#include "toolkit/IWindow.h"
#include "zml/IZmlModule.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowLink.h"
#include "zml/widgets/IZmlScrollBar.h"

namespace gui {

namespace {

using Text = TString<unsigned short>;

// {C2A7E5D4-1B93-4F60-8E2D-5A7C9B314F08}: the kind itself, found through its window's host.
constexpr Guid IID_SettingsWindowKind = {0xC2A7E5D4, 0x1B93, 0x4F60, {0x8E, 0x2D, 0x5A, 0x7C, 0x9B, 0x31, 0x4F, 0x08}};

constexpr char16_t kMenuName[] = u"settings menu";
constexpr char16_t kContainerName[] = u"DialogContanier";
constexpr int32_t kDefaultAnimation = 1000;
// Every state of an image style (normal, hover, hit): the background is drawn whole.
constexpr uint32_t kAllStates = 7;
constexpr int32_t kScrollBarThickness = 10;
// How a page's dialog joins its container: a child in the settings window's own toolkit window.
constexpr uint32_t kChildAttach = 3;

// The number travels in the pointer argument itself, and kPropertyInteger tells the receiver not
// to treat it as an address.
void SetInteger(IElement* element, const char* name, int32_t value) {
  element->SetProperty(name, reinterpret_cast<void*>(static_cast<intptr_t>(value)), kPropertyInteger);
}

// Fractions place the four edges (left, top, right, bottom) relative to the parent, and rect adds
// pixels to them. The record lives on the stack and lasts just for the HandleEvent call.
void Attach(IElement* child, IElement* parent, const TRect& rect, const double (&fractions)[4], uint32_t flags,
            uint32_t attachFlags, const char16_t* name) {
  ElementEvent record{};
  record.parent = parent;
  record.rect = rect;
  for (int i = 0; i < 4; ++i) record.fractions[i] = fractions[i];
  record.flags = flags;
  record.attachFlags = attachFlags;
  if (name) record.name = Text(W(name));
  child->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
}

// The element a page's dialog stands in: it clips the dialog to its own outline, and passes its
// intro and extro to every window of the page, so each one runs its own "OnIntro" or "OnExtro".
class PageContainer final : public ElementBase {
 public:
  explicit PageContainer(IQorObject* outer = nullptr) : ElementBase(&IID_Element, outer) {}

  int32_t Notify(int32_t code, intptr_t value) override {
    if (code == kNotifyInserted && value) reinterpret_cast<ElementEvent*>(value)->flags |= kFlagExtentOutline;
    // The code is broadcast to the children and not to the container itself, which would bring it
    // back into this method. Outside a window the loop is skipped and the base class still gets
    // the notification.
    if (code == kZmlNotifyIntro || code == kZmlNotifyExtro) {
      IWindow* w = nullptr;
      if (GetWindow(&w)) {
        QorPtr<IWindow> window(w);
        for (int32_t i = 0;; ++i) {
          IElement* child = GetChild(i);
          if (!child) break;
          window->BroadcastNotification(child, code, value);
        }
      }
    }
    return ElementBase::Notify(code, value);
  }
};

// The intro of a new container, run on its window's thread.
class PostedIntro final : public QorObject<PostedIntro, IPostedCall> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  // The count taken here keeps the container alive until the call has run, even if another page
  // has replaced it or the window was detached in the meantime.
  explicit PostedIntro(IElement* container) : m_container(container) { m_container->AddRef(); }
  void RunPosted(intptr_t duration) override { m_container->Notify(kZmlNotifyIntro, duration); }

 private:
  friend QorObject;
  ~PostedIntro() { m_container->Release(); }
  IElement* m_container;
};

// The settings page of the class, else the "noSettings" page; null when neither can be made.
QorPtr<ISettingsPage> MakePage(const Guid& classId) {
  // A creation that reports success but hands out null also moves on to the fallback class.
  for (const Guid* id : {&classId, &CLSID_NoSettingsPrefsPage}) {
    void* made = nullptr;
    if (QorClient::CreateInstance(*id, IID_SettingsPage, &made, nullptr) == kOk && made)
      return QorPtr<ISettingsPage>(static_cast<ISettingsPage*>(made));
  }
  return QorPtr<ISettingsPage>();
}

QorPtr<IMenuItem> NewItem() {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_Tovrin, CLSID_MenuItem, &made, nullptr) != kOk || !made)
    return QorPtr<IMenuItem>();
  return QorPtr<IMenuItem>(static_cast<IMenuItem*>(made));
}

// Fills menu with the entries (submenus made as they come); the toolkit items carry the entries'
// indexes as their ids.
void FillMenu(IMenu* menu, const std::vector<SettingsMenuEntry>& entries) {
  menu->Update(true);
  for (const SettingsMenuEntry& entry : entries) {
    QorPtr<IMenuItem> item = NewItem();
    // An entry whose item cannot be made is left out. The others keep working, since their ids
    // come from entry.index and not from their place in the menu.
    if (!item) continue;
    // A negative index marks a submenu; zero and up is a page, and the number becomes the item's
    // id.
    if (entry.index >= 0) {
      item->Init(TStringW(entry.title), entry.index, 0);
    } else {
      QorPtr<IMenu> submenu = NewMenu();
      if (!submenu) continue;
      FillMenu(submenu.Get(), entry.entries);
      item->InitSubMenu(TStringW(entry.title), submenu.Get(), kItemStyleSubmenu);
    }
    menu->AddItem(item.Get());
  }
  menu->Update(false);
}

// A submenu titled title listing the children of parent: a child with children nests a submenu of
// the same kind, one without is an item, appended to the node list.
SettingsMenuEntry Submenu(const Text& title, const PrefsNode& parent, std::vector<const PrefsNode*>* nodes) {
  // Nested submenus append to the same node list, so indexes run on through all levels in the
  // order the items are met.
  SettingsMenuEntry submenu;
  submenu.title = title;
  for (const auto& child : parent.children) {
    if (!child->children.empty()) {
      submenu.entries.push_back(Submenu(child->name, *child, nodes));
      continue;
    }
    SettingsMenuEntry item;
    item.title = child->name;
    // The size before the push is the position the node is about to take: with three nodes listed,
    // the item gets 3 and the node lands in slot 3.
    item.index = static_cast<int32_t>(nodes->size());
    nodes->push_back(child.get());
    submenu.entries.push_back(item);
  }
  return submenu;
}

}  // namespace

// A page chosen from the menu, shown on the window's own thread: the page's dialog is made there,
// so whatever it posts to that thread (its init) runs after the window has finished with it.
class SettingsWindow::PostedChoice final : public QorObject<PostedChoice, IPostedCall> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  // Holds the window until the call has run, so a choice still waiting cannot outlive it.
  explicit PostedChoice(SettingsWindow* window) : m_window(window) { m_window->AddRef(); }
  // The posted number is the node's index in the settings tree, not the menu item's id;
  // ChildNotify has already translated one into the other.
  void RunPosted(intptr_t node) override { m_window->ShowNode(static_cast<uint32_t>(node)); }

 private:
  friend QorObject;
  ~PostedChoice() { m_window->Release(); }
  SettingsWindow* m_window;
};

// Makes one bar entry for each level from below the root down to node. A level with siblings
// becomes a submenu listing them all; a lone node becomes a plain item. Example: the root has A
// and B, A has the single child a1, and node is a1. The bar is then a submenu "A", holding a
// nested "A" with a1 (0) and the item B (1), followed by the item a1 (2). The list is a1, B, a1,
// so a node can appear twice.
std::vector<SettingsMenuEntry> PlanSettingsMenu(const PrefsNode* node, std::vector<const PrefsNode*>* nodes) {
  nodes->clear();
  std::vector<const PrefsNode*> path;
  // The root has no parent and ends the walk without being listed; a null node gives an empty bar.
  for (const PrefsNode* at = node; at && at->parent; at = at->parent) path.push_back(at);
  std::vector<SettingsMenuEntry> bar;
  // The path was gathered from the node upward, so it is read backwards. Testing before the
  // decrement lets the unsigned counter stop after 0.
  for (size_t i = path.size(); i-- > 0;) {
    const PrefsNode& at = *path[i];
    if (at.parent->children.size() > 1) {
      bar.push_back(Submenu(at.name, *at.parent, nodes));
      continue;
    }
    SettingsMenuEntry item;
    item.title = at.name;
    item.index = static_cast<int32_t>(nodes->size());
    nodes->push_back(&at);
    bar.push_back(item);
  }
  return bar;
}

SettingsWindow::SettingsWindow(IQorObject* outer) : ElementBase(&IID_Element, outer) {}

SettingsWindow::~SettingsWindow() = default;

IElement* SettingsWindow::Make(IExtensionHost* host) { return MakeWindowKind<SettingsWindow>(host); }

SettingsWindow* SettingsWindow::From(IElement* window) {
  return FindWindowKind<SettingsWindow>(window, IID_SettingsWindowKind);
}

bool SettingsWindow::Configure(IElement* window, IZmlWindowDefinition*, IZmlInterfaceDefinition* interface) {
  SettingsWindow* self = From(window);
  if (!self) return false;
  IXmlElement* found = nullptr;
  // Cleared on failure so that the pointer below does not take over a count it was not given.
  if (interface->FindProperty(W(u"ZB2_SettingsWindow"), &found) != kOk) found = nullptr;
  QorPtr<IXmlElement> set(found);  // handed out counted
  const Text background = ElementAttribute(set.Get(), "img_background");
  IZmlImageStyle* style = nullptr;
  if (!background.IsEmpty() && interface->FindImageStyle(background.Chars(), &style) == kOk)
    self->m_background = QorPtr<IZmlImageStyle>(style);
  ReadBorderOffsets(interface, set.Get(), self->m_border);
  return true;
}

void* SettingsWindow::GetInterface(const Guid& iid) {
  // The private id hands out the SettingsWindow pointer itself, so a caller must cast the result
  // back to exactly that type, as From does by asking for this kind.
  if (iid == IID_SettingsWindowKind) return this;
  if (iid == IID_ComponentWindow) return static_cast<IComponentWindow*>(&m_component);
  return ElementBase::GetInterface(iid);
}

bool SettingsWindow::Draw(ISurface* target, const DrawContext* context) {
  if (m_background && target) {
    TPoint size{0, 0};
    QueryInfo(kInfoSize, &size, sizeof size);
    const TRect area{0, 0, size.x, size.y};
    const ZmlDrawState state{1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    const bool drew = m_background->Draw(&area, target, kAllStates, &state, 1.0f);
    // The base class draws after the background and so on top of it. It must stay the left
    // operand: with drew first, a drawn background would end the expression and the base class
    // would not draw.
    return ElementBase::Draw(target, context) || drew;
  }
  return ElementBase::Draw(target, context);
}

int32_t SettingsWindow::Notify(int32_t code, intptr_t value) {
  const int32_t answer = ElementBase::Notify(code, value);
  if (code == kNotifyAttached) Start();
  if (code == kNotifyGeometry) Layout();
  // The page, its container and the bars are let go, but m_current stays, so Start opens the same
  // page again after a later attach.
  if (code == kNotifyDetached) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_container.Reset();
    m_page.Reset();
    m_vertical.Reset();
    m_horizontal.Reset();
  }
  return answer;
}

int32_t SettingsWindow::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  // A choice from the menu arrives without a child, and value is the id FillMenu gave the item: a
  // position in m_nodes.
  if (code == kNotifyItemChosen && !child) {
    const auto index = static_cast<size_t>(value);
    const PrefsNode* node = nullptr;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (value >= 0 && index < m_nodes.size()) node = m_nodes[index];
    }
    // The lock is already released here, and a value outside the list has left node null, so such
    // a choice is swallowed without effect.
    if (node) Choose(node->index);
    return 0;
  }
  return ElementBase::ChildNotify(code, child, value);
}

int32_t SettingsWindow::CurrentNode() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_current;
}

QorPtr<IMenu> SettingsWindow::Menu() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_menu;
}

QorPtr<IElement> SettingsWindow::Page() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_page;
}

// True means the choice was posted, not that the page is shown; ShowNode may still find no such
// node or fail to make its page. False means there is no window or the post was refused.
bool SettingsWindow::Choose(uint32_t nodeIndex) {
  IWindow* w = nullptr;
  if (!GetWindow(&w)) return false;
  QorPtr<IWindow> window(w);
  QorPtr<PostedChoice> call(new PostedChoice(this));
  call->AddRef();  // the window's, given back when the call has run
  return window->PostCall(call.Get(), static_cast<intptr_t>(nodeIndex), 0, 0) >= 0;
}

// Looks the node up afresh when the call runs, so the post carries no pointer into the tree. The
// root, which has no parent, is not shown as a page.
void SettingsWindow::ShowNode(uint32_t nodeIndex) {
  GuiServices* services = RunningServices();
  const PrefsNode* node = services && services->settingsTree ? services->settingsTree->FindEntry(nodeIndex) : nullptr;
  if (node && node->parent) ShowPage(node, true);
}

void SettingsWindow::Start() {
  // The menu's entries and the pages' texts measure in the display font, found upward.
  int32_t type = 0;
  if (!GetProperty("font", &type, false, false))
    if (QorPtr<IFont> font = DisplayFont()) SetProperty("font", static_cast<IQorObject*>(font.Get()), kPropertyCounted);
  GuiServices* services = RunningServices();
  const PrefsTree* tree = services ? services->settingsTree.get() : nullptr;
  const PrefsNode* root = tree ? tree->GetRoot() : nullptr;
  if (!root) return;
  const int32_t current = CurrentNode();
  // Zero and below count as no page chosen yet. Then, or when the index is no longer found, the
  // first child of the root's first child is used; if there is none, the window stays without menu
  // and page.
  const PrefsNode* node = current > 0 ? tree->FindEntry(static_cast<uint32_t>(current)) : nullptr;
  if (!node && !root->children.empty() && !root->children[0]->children.empty())
    node = root->children[0]->children[0].get();
  if (!node) return;
  // The menu must come first: ShowPage sets the container's top edge from MenuHeight, which is 0
  // while there is no menu.
  BuildMenu(node);
  ShowPage(node, false);
}

int32_t SettingsWindow::MenuHeight() {
  QorPtr<IMenu> menu = Menu();
  if (!menu) return 0;
  ItemSize size{0, 0};
  menu->MeasureItems(&size, menu.Get(), false);
  return size.height;
}

// A stored 250 gives 250. A stored 0 reads as a null pointer, just like a missing property, and
// gives the default of 1000.
int32_t SettingsWindow::AnimationDuration() {
  int32_t type = 0;
  void* value = GetProperty(kZmlAnimationDurationProperty, &type, true, false);
  return value && type == kPropertyInteger ? static_cast<int32_t>(reinterpret_cast<intptr_t>(value))
                                           : kDefaultAnimation;
}

// The first call creates the menu, stores it and attaches it. Later calls find it in m_menu and
// just refill it for the new node, leaving its place in the window alone.
void SettingsWindow::BuildMenu(const PrefsNode* node) {
  QorPtr<IMenu> menu = Menu();
  const bool attached = static_cast<bool>(menu);
  if (!menu) menu = NewMenu();
  if (!menu) return;
  SetInteger(menu.Get(), "font_color1", int32_t(0xFF000000));
  SetInteger(menu.Get(), "fade_duration", 500);
  SetInteger(menu.Get(), "font_color2", int32_t(0xFFFFFFFF));
  SetInteger(menu.Get(), "font_color3", int32_t(0xFF00FFFF));
  std::vector<const PrefsNode*> nodes;
  const std::vector<SettingsMenuEntry> plan = PlanSettingsMenu(node, &nodes);
  menu->Update(true);
  // The old items go before the node list is replaced and the new ones come after, so the ids in
  // the menu match the list they were planned with.
  menu->RemoveAll();
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_nodes = nodes;
  }
  FillMenu(menu.Get(), plan);
  menu->Update(false);
  int32_t type = 0;
  // A font is handed on only when the property holds a counted object; a value of another kind is
  // left alone.
  if (void* font = GetProperty("font", &type, true, false))
    if (type == kPropertyCounted || type == kPropertyCountedOwned) menu->SetProperty("font", font, kPropertyCounted);
  if (attached) return;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_menu = menu;
  }
  // Measured after the items and the font are in, because both decide the height of the strip.
  ItemSize size{0, 0};
  menu->MeasureItems(&size, menu.Get(), false);
  // Along the top, as wide as the window, over the window's own background.
  Attach(menu.Get(), static_cast<IElement*>(this), TRect{0, 0, 0, size.height}, {0, 0, 1, 0},
         kFlagVisible | kFlagShownRequested | kFlagTransparent, kChildAttach, kMenuName);
}

// Each failure up to the dialog's creation returns before the switch, so the old page stays on
// show and m_current keeps its value. With fromMenu the menu is rebuilt at the end; Start has
// already built it for its node.
void SettingsWindow::ShowPage(const PrefsNode* node, bool fromMenu) {
  if (!node) return;
  // Choosing the page on show again does nothing. Start passes false, because after a new attach
  // m_current can name the node while no page is open.
  if (fromMenu && CurrentNode() == static_cast<int32_t>(node->index)) return;
  GuiServices* services = RunningServices();
  if (!services || !services->appState) return;
  // 1, 2. The page and where its dialog is.
  QorPtr<ISettingsPage> page = MakePage(node->classId);
  if (!page) return;
  SettingsPageRecord record{nullptr, TString<char>(), Text(), Text()};
  if (!page->GetPage(&record) || !record.archive) return;
  // The record's archive is handed over counted; this pointer gives it back on every way out
  // below.
  QorPtr<IMemoryArchive> archive(record.archive);
  // 3. A container below the menu, and the dialog inside it.
  void* made = nullptr;
  if (HandOutElement<PageContainer, IElement>(&made) != kOk) return;
  QorPtr<IElement> container(static_cast<IElement*>(made));
  SetInteger(container.Get(), "arrowspeed", 1000);
  SetInteger(container.Get(), "pagespeed", 8);
  // Fills the window below the menu: with a menu 20 high, the top edge lies at 0 + 20 and the
  // other edges on the window's own.
  Attach(container.Get(), static_cast<IElement*>(this), TRect{0, MenuHeight(), 0, 0}, {0, 0, 1, 1},
         kFlagVisible | kFlagShownRequested | kFlagTransparent, kChildAttach, kContainerName);
  QorPtr<IElement> dialog = services->appState->CreateInterfaceWindow(
      archive.Get(), record.entryName.Chars(), record.uniqueName.Chars(), record.moduleName.Chars(), container.Get(),
      kChildAttach, nullptr);
  // The container is already attached to the window at this point, so it has to be detached again
  // or it would stay there empty over the old page.
  if (!dialog) {
    container->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
    return;
  }
  // The proxy methods go to the dialog of this one page class, so scripts of the other pages do
  // not get them from here.
  if (node->classId == CLSID_NetworkPrefsPage) RegisterProxyMethods(dialog.Get());
  // 4. The scroll bars, pointed at the dialog.
  QorPtr<IElement> bars[2];
  for (int i = 0; i < 2; ++i) {
    if (QorClient::CreateInstance(CLSID_ZmlModule, i ? CLSID_ZmlHorizontalScrollBar : CLSID_ZmlVerticalScrollBar,
                                  bars[i].Out(), nullptr) != kOk)
      bars[i].Reset();
    // The bars are made and pointed at the dialog but not attached; Layout does that once the
    // sizes call for it. Index 0 is the vertical bar, 1 the horizontal one, and a bar that could
    // not be made stays null.
    if (bars[i]) bars[i]->SetProperty("scrolldest", dialog.Get(), kPropertyObject);
  }
  // 5. The switch.
  const int32_t duration = AnimationDuration();
  QorPtr<IElement> old;
  {
    // The members change together under the lock, so Page and CurrentNode do not see half a
    // switch. The old container is notified after the release, since code it runs may ask for
    // either, and both take this lock.
    std::lock_guard<std::mutex> guard(m_lock);
    old = m_container;
    m_container = container;
    m_page = dialog;
    m_vertical = bars[0];
    m_horizontal = bars[1];
    m_current = static_cast<int32_t>(node->index);
  }
  if (old) {
    old->Notify(kZmlNotifyExtro, duration);
    // The detach carries the same duration as the extro, and old keeps the container counted
    // through both calls.
    old->HandleEvent(kEventDetach, static_cast<uint32_t>(duration), 0, nullptr, nullptr, 0, 0);
  }
  QorPtr<IWindow> window;
  {
    IWindow* w = nullptr;
    if (GetWindow(&w)) window = QorPtr<IWindow>(w);
  }
  if (window) {
    QorPtr<PostedIntro> intro(new PostedIntro(container.Get()));
    intro->AddRef();  // the window's, given back when the call has run
    window->PostCall(intro.Get(), duration, 0, 0);
  }
  // Has to follow the switch, because Layout works on the container, dialog and bars stored in the
  // members.
  Layout();
  // 6.
  if (fromMenu) BuildMenu(node);
}

// The bars are shown while the dialog does not fit: the vertical one along the right edge when it
// is taller than its container, the horizontal one along the bottom when it is wider.
void SettingsWindow::Layout() {
  // Works on counted copies, so the lock is not held while elements are queried, attached or
  // detached, and none of them can go away midway.
  QorPtr<IElement> container, dialog, bars[2];
  {
    std::lock_guard<std::mutex> guard(m_lock);
    container = m_container;
    dialog = m_page;
    bars[0] = m_vertical;
    bars[1] = m_horizontal;
  }
  if (!container || !dialog) return;
  TPoint room{0, 0}, content{0, 0};
  container->QueryInfo(kInfoSize, &room, sizeof room);
  dialog->QueryInfo(kInfoSize, &content, sizeof content);
  // For a container of 300 by 400 and a dialog of 300 by 600, the vertical bar is needed and the
  // horizontal one is not; an exact fit needs neither.
  const bool needed[2] = {content.y > room.y, content.x > room.x};
  for (int i = 0; i < 2; ++i) {
    if (!bars[i]) continue;
    const bool shown = bars[i]->QueryInfo(kInfoInWindow, nullptr, 0) != 0;
    // A bar already in the wanted state is skipped, so a geometry change that leaves the need as
    // it was attaches nothing twice.
    if (needed[i] == shown) continue;
    if (!needed[i]) {
      bars[i]->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
      continue;
    }
    // Fraction 1 with an offset of -10 puts the bar's inner edge 10 before the container's far
    // edge: at 290 in a width of 300. When both bars are needed, each also ends 10 short, which
    // leaves the corner free.
    if (i == 0)
      Attach(bars[i].Get(), container.Get(), TRect{-kScrollBarThickness, 0, 0, needed[1] ? -kScrollBarThickness : 0},
             {1, 0, 1, 1}, 0x305, 4, nullptr);
    else
      Attach(bars[i].Get(), container.Get(), TRect{0, -kScrollBarThickness, needed[0] ? -kScrollBarThickness : 0, 0},
             {0, 1, 1, 1}, 0x305, 4, nullptr);
  }
}

// Gives the current node's tree index as decimal text, such as "7" for node 7, reading it through
// CurrentNode and so under the lock.
TString<unsigned short>* SettingsWindow::Component::GetSubtitle(TString<unsigned short>* out) {
  out->Format(W(u"%d"), m_outer->CurrentNode());
  return out;
}


}  // namespace gui
