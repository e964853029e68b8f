#include "gui/windows/MenuWindow.h"

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TextCompare.h"
#include "gui/IGuiClasses.h"
#include "gui/app/QuarnGui.h"
#include "gui/windows/DisplayWindows.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "surface/IFont.h"
#include "surface/ISurface.h"
#include "zml/IZmlModule.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowLink.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

using Text = TString<unsigned short>;

constexpr uint32_t kUnstyledFill = 0x88888888;
// Where the bar's first menu starts.
constexpr int32_t kLeftMargin = 20;

void SetInteger(IElement* element, const char* name, int32_t value) {
  element->SetProperty(name, reinterpret_cast<void*>(static_cast<intptr_t>(value)), kPropertyInteger);
}

QorPtr<IQuarnGui> Gui() {
  QorPtr<IQuarnGui> gui;
  if (QorClient::CreateInstance(CLSID_Zimbrel2, IID_QuarnGui, gui.Out(), nullptr) != kOk) return QorPtr<IQuarnGui>();
  return gui;
}

// The player's section of the preferences (made when asked to); null when it cannot be opened.
QorPtr<IPrefs> PlayerPrefs(bool create) {
  QorPtr<IPrefs> prefs;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk || !prefs ||
      prefs->OpenSection(W(u"zimbrel/player"), create) != kOk)
    return QorPtr<IPrefs>();
  return prefs;
}

// The "savestreams" preference as the player reads it: false when missing or unreadable.
bool SaveStreams() {
  QorPtr<IPrefs> prefs = PlayerPrefs(false);
  bool on = false;
  return prefs && prefs->GetBool(W(u"savestreams"), on) == kOk && on;
}

// Turns saving streams over. Done here rather than by a script of text preferences: a negated
// text ("!" of "false" is false) would leave a preference written as "false" off for ever.
void FlipSaveStreams() {
  if (QorPtr<IPrefs> prefs = PlayerPrefs(true)) prefs->SetBool(W(u"savestreams"), !SaveStreams());
}

}  // namespace

MenuWindow::MenuWindow() : ForwardedMenu(nullptr) {
  // The bar starts unstyled: the reset looks.
  m_looks.Read(nullptr);
  // The GUI object is held while the bar listens, so the bar leaves the very object it joined.
  m_gui = Gui();
  if (m_gui && m_gui->SetListener(&m_listener, true) != kOk) m_gui.Reset();
}

MenuWindow::~MenuWindow() {
  if (m_gui) m_gui->SetListener(&m_listener, false);
}

int MenuWindow::Create(const Guid& iid, void** out) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (iid != IID_ComponentWindow) return kErrUnknownType;
  void* made = nullptr;
  const int rc = HandOutElement<MenuWindow, IMenu>(&made);
  if (rc != kOk) return rc;
  // The host's one reference goes with the menu face; the answer takes its own.
  QorPtr<IMenu> menu(static_cast<IMenu*>(made));
  return menu->QueryInterface(IID_ComponentWindow, out, true, nullptr);
}

void* MenuWindow::GetInterface(const Guid& iid) {
  if (iid == IID_ComponentWindow) return static_cast<IComponentWindow*>(&m_component);
  return ForwardedMenu::GetInterface(iid);
}

int MenuWindow::Listener::OnGuiEvent(int32_t code, uintptr_t, uintptr_t) {
  if (code == kGuiEventInterfacesChanged) m_outer->RefreshInterfaceMenus();
  return 0;
}

void MenuWindow::TakeStyles(IZmlInterfaceDefinition* interface) {
  std::lock_guard<std::recursive_mutex> guard(m_scriptLock);
  if (!interface || interface == m_styledBy) return;
  m_styledBy = interface;
  // The entries point into the look tables: the old bar goes before the tables change, and with
  // it the lists and entries kept here.
  if (m_built) RemoveAll();
  m_skins = m_remotes = nullptr;
  m_saveStreams = nullptr;
  m_toggles.clear();
  m_looks.Read(interface);
  m_built = false;
}

IMenu* MenuWindow::AddSubMenu(IMenu* parent, const char* key, const ZmlItemLook* looks) {
  QorPtr<IMenu> sub = MenuSource::Make();
  if (!sub) return nullptr;
  if (!m_looks.unstyled) {
    if (MenuSource* source = MenuSource::From(sub.Get())) source->SetBackground(m_looks.dropBackground);
    SetInteger(sub.Get(), "fade_duration", m_looks.dropFade);
  }
  // The entry holds the list from now on; without an entry no menu would open it.
  if (!AddSubMenuItem(parent, MenuText(key), sub.Get(), looks, m_looks.textShadow)) return nullptr;
  return sub.Get();
}

void MenuWindow::AddCommand(IMenu* menu, const char* key, const char16_t* script) {
  if (menu) AddCommandItem(menu, MenuText(key), m_scripts.Add(Text(W(script))), m_looks.drop, m_looks.textShadow);
}

IZmlMenuItemEx* MenuWindow::AddCheck(IMenu* menu, const char* key, const char16_t* script, const ZmlItemLook* looks,
                                     bool checked) {
  if (!menu) return nullptr;
  return AddCheckItem(menu, MenuText(key), m_scripts.Add(Text(W(script))), looks, m_looks.textShadow, checked);
}

void MenuWindow::AddToggle(IMenu* menu, const char* key, const char* name, const char16_t* script, bool display,
                           bool checked) {
  // The DisplayWindow entries show a selection mark, the ToggleWindow ones a check box.
  IZmlMenuItemEx* item = AddCheck(menu, key, script, display ? m_looks.select : m_looks.check, checked);
  if (item) m_toggles.push_back(Toggle{name, item});
}

void MenuWindow::Build() {
  std::lock_guard<std::recursive_mutex> guard(m_scriptLock);
  if (m_built) return;
  m_built = true;
  if (QorPtr<IFont> font = MenuFont()) SetProperty("font", static_cast<IQorObject*>(font.Get()), kPropertyCounted);
  if (!m_looks.unstyled) SetInteger(this, "fade_duration", m_looks.topFade);
  const TRect margins{kLeftMargin, 0, 0, 0};
  SetMargins(&margins);
  const bool devtest = m_looks.devtest;
  IMenu* bar = this;
  const ZmlItemLook* top = m_looks.top;

  if (IMenu* file = AddSubMenu(bar, "file", top)) {
    AddCommand(file, "file.open", u":zimbrel.OpenFiles();");
    AddCommand(file, "file.addfolder",
               u"$dir = :zimbrel.BrowseForFolder(\"Add folder...\"); if ($dir) {:zimbrel.AddFile($dir);}");
    if (!devtest) m_skins = AddSubMenu(file, "file.skins", m_looks.drop);
    m_remotes = AddSubMenu(file, "file.remotes", m_looks.drop);
    AddCommand(file, "file.closewin", u"parent.DestroyWindow();");
    AddCommand(file, "file.minwin", u"parent.MinimizeWindow(true);");
    AddCommand(file, "file.exit", u":app.Exit();");
  }
  if (IMenu* view = AddSubMenu(bar, "view", top)) {
    if (!devtest)
      AddToggle(view, "view.player", "Player", u"DisplayWindow( \"3C8D8633-086F-4568-B078-6C4F1128DAC0\" )", true,
                false);
    AddToggle(view, "view.playlist", "Playlist", u"DisplayWindow( \"ZB2_Playlist\" )", true, false);
    AddToggle(view, "view.setup", "Settings",
              devtest ? u"DisplayWindow( \"ZB2_DevTestSetup\" )" : u"DisplayWindow( \"ZB2_Settings\" )", true, false);
    AddToggle(view, "view.console", "Console", u"DisplayWindow( \"ZB2_ConsoleDisplayWindow\" )", true, false);
    AddToggle(view, "view.status", "Status", u"ToggleWindow( \"ZB2_StatusBar\" )", false, true);
    if (!devtest) AddToggle(view, "view.picker", "Picker", u"ToggleWindow( \"ZB2_NavigationBar\" )", false, false);
    AddToggle(view, "view.playbar", "PlayBar", u"ToggleWindow( \"ZB2_PlayBar\" )", false, true);
    if (!devtest)
      AddToggle(view, "view.onlinewindow", "OnlineWindow", u"DisplayWindow( \"ZB2_OnlineWindow\" )", true, false);
  }
  if (!devtest)
    if (IMenu* audio = AddSubMenu(bar, "audio", top)) {
      AddCommand(audio, "audio.wavewritesilent", u":zimbrel.players.default.WaveWrite(false)");
      AddCommand(audio, "audio.wavewriteaudible", u":zimbrel.players.default.WaveWrite(true)");
      // Its choice flips the preference itself (OnCommand); the check shows the preference.
      m_saveStreamsId = m_scripts.Add(Text());
      m_saveStreams = AddCheckItem(audio, MenuText("audio.savestreams"), m_saveStreamsId, m_looks.check,
                                   m_looks.textShadow, SaveStreams());
    }
  if (IMenu* playlist = AddSubMenu(bar, "playlist", top)) {
    AddCommand(playlist, "playlist.addfiles", u":zimbrel.OpenFiles()");
    AddCommand(playlist, "playlist.clear", u":zimbrel.playlists.default.RemoveAll()");
    AddCommand(playlist, "playlist.load", u":zimbrel.LoadPlaylistFile(:zimbrel.playlists.default)");
    AddCommand(playlist, "playlist.save", u":zimbrel.SavePlaylistFile(:zimbrel.playlists.default)");
    AddCommand(playlist, "playlist.debug", u":zimbrel.playlists.default.Debug();");
  }
  if (IMenu* help = AddSubMenu(bar, "help", top)) {
    AddCommand(help, "help.contents", u":zimbrel.LaunchHelp(\"index.html\")");
    AddCommand(help, "help.about", u":zimbrel.LaunchHelp(\"about.html\")");
  }
  RefreshInterfaceMenus();
}

void MenuWindow::RefreshInterfaceMenus() {
  std::lock_guard<std::recursive_mutex> guard(m_scriptLock);
  if (m_skins || m_remotes) FillInterfaceMenus(m_skins, m_remotes, &m_scripts, m_looks.drop, m_looks.textShadow);
}

void MenuWindow::OnCommand(int32_t id) {
  Text script;
  {
    std::lock_guard<std::recursive_mutex> guard(m_scriptLock);
    if (id == m_saveStreamsId && m_saveStreams) {
      FlipSaveStreams();
      m_saveStreams->SetChecked(SaveStreams());
      return;
    }
    const Text* found = m_scripts.Find(id);
    if (!found) return;
    // A copy: the script may close the window, and the table with it.
    script = *found;
  }
  QorPtr<IElement> parent;
  IElement* up = nullptr;
  if (GetParentElement(&up)) parent = QorPtr<IElement>(up);
  void* face = nullptr;
  if (!parent || parent->QueryInterface(IID_ScriptObject, &face, false, nullptr) != kOk) face = nullptr;
  QorPtr<IScriptEngine> engine;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, engine.Out(), nullptr) != kOk || !engine) return;
  // The bar stays while its script runs, whatever the script closes.
  AddRef();
  QorPtr<IMenu> keep(static_cast<IMenu*>(this));
  engine->Execute(script, nullptr, static_cast<IScriptObject*>(face), nullptr, nullptr);
}

void MenuWindow::UpdateToggles() {
  std::vector<Text> open;
  IElement* up = nullptr;
  if (GetParentElement(&up)) {
    QorPtr<IElement> parent(up);
    if (DisplayWindow* display = DisplayWindow::From(parent.Get())) open = display->OpenTitles();
  }
  std::lock_guard<std::recursive_mutex> guard(m_scriptLock);
  for (const Toggle& toggle : m_toggles) {
    size_t count = 0;
    for (const Text& title : open)
      if (CompareTextWithA(title, toggle.name, TextCase::Ignore) == 0) ++count;
    toggle.item->SetChecked(count > 0);
  }
}

int32_t MenuWindow::RowEnd() {
  ItemSize row{0, 0};
  SumItemSizes(&row, static_cast<int32_t>(GetCount()), false);
  return kLeftMargin + row.width;
}

bool MenuWindow::Draw(ISurface* target, const DrawContext*) {
  if (!target) return false;
  if (m_looks.unstyled) {
    target->Clear(kUnstyledFill);
    return true;
  }
  TPoint size{0, 0};
  QueryInfo(kInfoSize, &size, sizeof size);
  DrawImage(m_looks.topBackground, target, TRect{0, 0, size.x, size.y});
  DrawImage(m_looks.emptyLeft.image, target, TRect{0, 0, kLeftMargin, size.y});
  DrawImage(m_looks.emptyRight.image, target, TRect{RowEnd(), 0, size.x, size.y});
  return true;
}

int32_t MenuWindow::Notify(int32_t code, intptr_t value) {
  if (code == kNotifyInserted && value) {
    auto* record = reinterpret_cast<ElementEvent*>(value);
    // The interface the bar stands in (its looks are read once).
    if (record->parent) {
      int32_t type = 0;
      auto* found = static_cast<IZmlInterfaceDefinition*>(
          record->parent->GetProperty(kZmlInterfaceProperty, &type, true, true));
      QorPtr<IZmlInterfaceDefinition> interface(found);
      TakeStyles(interface.Get());
    }
    {
      std::lock_guard<std::recursive_mutex> guard(m_scriptLock);
      bool clear = LetsThrough(m_looks.topBackground);
      for (const ZmlItemLook& look : m_looks.top) clear = clear || LetsThrough(look.image);
      if (clear) record->flags |= kFlagTransparent;
      if (LetsThrough(m_looks.dropBackground)) record->flags |= kMenuTransparentSubmenus;
    }
    Build();
  }
  return ForwardedMenu::Notify(code, value);
}

int32_t MenuWindow::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  // A choice in a list of the bar: the bar's own, not passed on to the window the bar stands in.
  if (code == kNotifyItemChosen && !child) {
    OnCommand(static_cast<int32_t>(value));
    return 0;
  }
  // A menu of the bar is about to open: its checks show what is open now.
  if (code == kNotifyClick || (code == kNotifyHoverOwner && value)) UpdateToggles();
  return ForwardedMenu::ChildNotify(code, child, value);
}

TString<unsigned short>* MenuWindow::Component::GetTitle(TString<unsigned short>* out) {
  *out = TString<unsigned short>(W(u"Menu"));
  return out;
}

TString<unsigned short>* MenuWindow::Component::GetSubtitle(TString<unsigned short>* out) {
  *out = TString<unsigned short>();
  return out;
}

// The band: as high as the bar's entries.
int32_t MenuWindow::Component::GetSize() {
  ItemSize size{0, 0};
  m_outer->MeasureItems(&size, static_cast<IMenu*>(m_outer), false);
  return size.height;
}

int32_t* MenuWindow::Component::GetBorderOffsets(int32_t* out) {
  const TRect& b = m_outer->m_looks.border;
  out[0] = b.left;
  out[1] = b.top;
  out[2] = b.right;
  out[3] = b.bottom;
  return out;
}

bool MenuWindow::Component::Open(IZmlInterfaceDefinition* interfaceDefinition, const unsigned short*) {
  if (!interfaceDefinition) return false;
  m_outer->TakeStyles(interfaceDefinition);
  m_outer->Build();
  return true;
}

}  // namespace gui
