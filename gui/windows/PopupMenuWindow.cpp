/*
 * Shows a popup menu on a right click and runs the script behind the chosen entry. Entries carry
 * no action of their own: each holds the id under which its script text was stored in m_scripts,
 * and the choice comes back through ChildNotify as that id, which RunCommand turns into text again
 * and executes. The menu is built on the first Show and kept, so Configure has to read the looks
 * before then; later openings only refresh the label and check marks that follow the player and
 * the window.
 */
#include "gui/windows/PopupMenuWindow.h"

#include "core/managers/IPlayerManager.h"
#include "core/mediacore/IMediaCore.h"
#include "framework/IExtensionHost.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "gui/windows/WindowKind.h"
#include "toolkit/IElement.h"
#include "toolkit/IItemList.h"
#include "zml/IZmlModule.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

using Text = TString<unsigned short>;

// {6E0C1F3A-47B2-4D89-9A61-3F2E8C5D7B14}: the kind itself, found through its window's host.
constexpr Guid IID_PopupMenuWindowKind = {0x6E0C1F3A, 0x47B2, 0x4D89, {0x9A, 0x61, 0x3F, 0x2E, 0x8C, 0x5D, 0x7B, 0x14}};

Text Script(const char16_t* text) { return Text(W(text)); }

void SetInteger(IElement* element, const char* name, int32_t value) {
  element->SetProperty(name, reinterpret_cast<void*>(static_cast<intptr_t>(value)), kPropertyInteger);
}

// Null when the core, its player manager or the player named "default" can't be had, so users of
// the result must test it.
QorPtr<IPlayer> DefaultPlayer() {
  QorPtr<IMediaCore> core;
  if (QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, core.Out(), nullptr) != kOk || !core)
    return QorPtr<IPlayer>();
  IPlayerManager* players = core->GetPlayerManager();
  IPlayer* found = nullptr;
  if (!players || players->Find(Text(W(u"default")), &found) != kOk || !found) return QorPtr<IPlayer>();
  return QorPtr<IPlayer>(found);
}

}  // namespace

// The player is looked up once, here; Show doesn't retry, and treats a null player as a stopped
// one.
PopupMenuWindow::PopupMenuWindow(IQorObject* outer) : ElementBase(&IID_Element, outer), m_player(DefaultPlayer()) {}

PopupMenuWindow::~PopupMenuWindow() = default;

IElement* PopupMenuWindow::Make(IExtensionHost* host) { return MakeWindowKind<PopupMenuWindow>(host); }

bool PopupMenuWindow::Configure(IElement* window, IZmlWindowDefinition*, IZmlInterfaceDefinition* interface) {
  PopupMenuWindow* self = FindWindowKind<PopupMenuWindow>(window, IID_PopupMenuWindowKind);
  if (!self) return false;
  self->m_looks.Read(interface, u"ZB2_PopupMenu");
  return true;
}

// Answering the private id with the object itself is what lets Configure get from a window to this
// class.
void* PopupMenuWindow::GetInterface(const Guid& iid) {
  if (iid == IID_PopupMenuWindowKind) return this;
  return ElementBase::GetInterface(iid);
}

// If the root can't be made, m_root stays null and the next Show tries again. A submenu that fails
// is skipped together with its entries, which is why Show tests each kept item before using it.
void PopupMenuWindow::Build() {
  m_root = NewMenu();
  if (!m_root) return;
  SetInteger(m_root.Get(), "is_sublevelmenu", 1);
  SetInteger(m_root.Get(), "is_popupparent", 1);
  if (!m_looks.unstyled) SetInteger(m_root.Get(), "fade_duration", m_looks.dropFade);
  const bool shadow = m_looks.textShadow;
  const ZmlItemLook* drop = m_looks.drop;
  const ZmlItemLook* check = m_looks.check;
  // The script is stored first, because the id that Add returns becomes the entry's command id.
  auto command = [&](IMenu* menu, const char* key, const char16_t* script) {
    AddCommandItem(menu, MenuText(key), m_scripts.Add(Script(script)), drop, shadow);
  };
  auto submenu = [&](IMenu* parent, const char* key) {
    QorPtr<IMenu> menu = NewMenu();
    if (menu && !AddSubMenuItem(parent, MenuText(key), menu.Get(), drop, shadow)) return QorPtr<IMenu>();
    return menu;
  };

  if (QorPtr<IMenu> player = submenu(m_root.Get(), "player")) {
    // One script serves both labels: it asks the player when it runs, so Show can change the text
    // without giving the entry another id.
    const int32_t play = m_scripts.Add(
        Script(u"if (:zimbrel.players.default.IsPlaying()) { :zimbrel.players.default.Stop(); } else {  "
               u":zimbrel.players.default.Play(); }"));
    m_playItem = AddCommandItem(player.Get(), MenuText("player.play"), play, drop, shadow);
    m_pauseItem = AddCheckItem(player.Get(), MenuText("player.pause"),
                               m_scripts.Add(Script(u":zimbrel.players.default.TogglePause();")), check, shadow, false);
  }
  // The interface entries are those of the first opening.
  QorPtr<IMenu> skins = submenu(m_root.Get(), "file.skins");
  QorPtr<IMenu> remotes = submenu(m_root.Get(), "file.remotes");
  FillInterfaceMenus(skins.Get(), remotes.Get(), &m_scripts, drop, shadow);
  command(m_root.Get(), "view.setup", u":zimbrel.LaunchSettingsPopup();");
  if (QorPtr<IMenu> window = submenu(m_root.Get(), "window")) {
    // Without a leading colon the call is resolved on the window's script object, which RunCommand
    // passes to the engine.
    command(window.Get(), "file.minwin", u"MinimizeWindow(true);");
    m_onTopItem = AddCheckItem(window.Get(), MenuText("file.ontop"),
                               m_scripts.Add(Script(u"SetAlwaysOnTop(!GetAlwaysOnTop());")), check, shadow, false);
    command(window.Get(), "file.closewin", u"DestroyWindow();");
  }
  command(m_root.Get(), "file.exit", u":app.Exit();");
}

int32_t PopupMenuWindow::Notify(int32_t code, intptr_t value) {
  const int32_t answer = ElementBase::Notify(code, value);
  // The menu's entries measure their labels in the display font, found upward from the menu.
  if (code == kNotifyAttached)
    if (QorPtr<IFont> font = DisplayFont())
      SetProperty("font", static_cast<IQorObject*>(font.Get()), kPropertyCounted);
  return answer;
}

bool PopupMenuWindow::Show(const TPoint& point) {
  if (!m_root) Build();
  if (!m_root) return false;
  if (m_onTopItem) m_onTopItem->SetChecked(QueryInfo(kInfoTopmost, nullptr, 0) != 0);
  PlayerStatus status;
  const bool known = m_player && m_player->GetInfo(&status) == kOk;
  // An unknown state counts as stopped. Paused, for example, isn't kChainStopped, so the first
  // entry reads "player.stop" while the pause entry is checked; stopped gives "player.play" and no
  // check.
  const int32_t state = known ? status.state : kChainStopped;
  if (m_playItem) m_playItem->SetText(TStringW(MenuText(state != kChainStopped ? "player.stop" : "player.play")));
  if (m_pauseItem) m_pauseItem->SetChecked(state == kChainPaused);
  void* face = nullptr;
  if (QueryInterface(IID_Element, &face, false, nullptr) != kOk || !face) return false;
  return m_root->Popup(static_cast<IElement*>(face), TStringW(W(u"PopupMenu")), &point, 0, kMenuPopupMode);
}

// An id without a stored script is ignored. If the element has no script object, the script still
// runs, with null in its place.
void PopupMenuWindow::RunCommand(int32_t id) {
  const Text* script = m_scripts.Find(id);
  if (!script) return;
  void* face = nullptr;
  if (QueryInterface(IID_ScriptObject, &face, false, nullptr) != kOk) face = nullptr;
  QorPtr<IScriptEngine> engine;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, engine.Out(), nullptr) != kOk || !engine) return;
  // A copy: the script may close the window, and the table with it.
  const Text text = *script;
  // Use no member after this call, since the window may be gone.
  engine->Execute(text, nullptr, static_cast<IScriptObject*>(face), nullptr, nullptr);
}

// Only a choice reported with a null child is taken as a command id; everything else goes to the
// base.
int32_t PopupMenuWindow::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  if (code == kNotifyItemChosen && !child) {
    RunCommand(static_cast<int32_t>(value));
    return 0;
  }
  return ElementBase::ChildNotify(code, child, value);
}

// The base gets the event whether or not the menu could be shown.
int32_t PopupMenuWindow::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  if (code == kPointerRightUp && point) Show(*point);
  return ElementBase::PointerInput(code, point, mode, value);
}

}  // namespace gui
