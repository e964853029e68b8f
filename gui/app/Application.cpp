/*
 * Brings the process-wide services up and takes them down, through one shared GuiServices record
 * that each step fills and later steps read. Start creates the toolkit, Init fills the record in
 * order of dependency, then the init script runs and the default interface opens. A step that must
 * not fail returns false up to Start, which ends in Fail. Fail, Shutdown and the destructor meet
 * in Deinit, which tests what it uses, so it copes with a half-built start and with a second run
 * on an emptied record.
 */
#include "gui/app/Application.h"

#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TFile.h"
#include "gui/IGuiClasses.h"
#include "gui/IQuarnGui.h"
#include "gui/app/AppState.h"
#include "gui/app/FontSet.h"
#include "gui/app/PlayerContext.h"
#include "gui/app/QuarnGui.h"
#include "gui/packages/InterfaceEnumerator.h"
#include "gui/packages/PackageRegistry.h"
#include "gui/packages/PrefsTree.h"
#include "ioworks/languages/ILanguageServices.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/prefs/IPrefs.h"
#include "ioworks/xml/IXmlDocument.h"
#include "platform/x11/MessageBox.h"
#include "visual/IVisualHandler.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

constexpr char16_t kGuiSection[] = u"zimbrel/gui";
constexpr char16_t kQuarnSection[] = u"zimbrel/gui/quarn";
constexpr char16_t kSucceeded[] = u"succeeded\n";
constexpr char16_t kFailed[] = u"failed\n";
constexpr char kErrorCaption[] = "error launching...";
// The console lines the error box shows at most (the console keeps no more).
constexpr int kBoxLines = 100;

// A failed creation and a failed open both give null, so callers have one pointer to test.
QorPtr<IPrefs> OpenSection(const char16_t* path) {
  QorPtr<IPrefs> prefs;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk || !prefs ||
      prefs->OpenSection(W(path), true) != kOk)
    return QorPtr<IPrefs>();
  return prefs;
}

std::string Utf8(const TString<unsigned short>& text) {
  const TString<char> narrow(text);
  return std::string(narrow.Chars(), static_cast<size_t>(narrow.Length()));
}

}  // namespace

Application::Application() = default;

Application::~Application() { Deinit(); }

// The cast to the face matters: with several bases, a void pointer taken from plain this would
// lead to another face's function table. With addRef false the pointer goes out uncounted.
int Application::QueryInterface(const Guid& iid, void** out, bool addRef, void*) {
  if (!out) return kErrInvalidParameter;
  if (iid != IID_ApplicationWindows) {
    *out = nullptr;
    return kErrUnknownType;
  }
  *out = static_cast<IApplicationWindows*>(this);
  if (addRef) AddRef();
  return kOk;
}

int Application::AddRef() { return ++m_count; }

int Application::Release() { return --m_count; }

TString<unsigned short> Application::ExecutableDirectoryOf(const StringArrayW& arguments) {
  TString<unsigned short> directory(W(u"."));
  if (arguments.Count() > 0) {
    const TString<unsigned short>& path = arguments[0];
    // The position of the last "/" decides: "/opt/zb/run" cuts at 7 and gives "/opt/zb", "/run"
    // cuts at 0 and gives "/", and "run" leaves -1 and keeps ".".
    int cut = -1;
    for (int i = 0; i < path.Length(); ++i)
      if (path.Chars()[i] == '/') cut = i;
    if (cut > 0)
      directory.AssignW(path.Chars(), cut);
    else if (cut == 0)
      directory = W(u"/");
  }
  // Resolved once, here, so a later change of the current directory does not move the paths built
  // from the result. If the current directory cannot be read, "." stands in as the base.
  TString<unsigned short> current;
  if (!GetCurrentDirectoryPath(current)) current = W(u".");
  TString<unsigned short> absolute = ResolvePath(current.Chars(), directory.Chars());
  // No separator at the end, except for the root itself.
  while (absolute.Length() > 1 && absolute.Chars()[absolute.Length() - 1] == '/')
    absolute.AssignW(absolute.Chars(), absolute.Length() - 1);
  return absolute;
}

// The quote that closes the component's id is the first character of the last piece, so the pieces
// only make sense joined in this order.
TString<unsigned short> Application::DefaultDisplayState() {
  TString<unsigned short> state(W(u"\""));
  state += TString<unsigned short>(CLSID_MenuComponent.ToStringA());
  state += W(u"\",\"ZB2_NavigationBar\",\"ZB2_PlayBar\",\"ZB2_StatusBar\"");
  return state;
}

int Application::Start(const StringArrayW& arguments, uintptr_t embedding, const char* embeddingType) {
  // A second call must not go through Fail, whose Deinit would take down the running application.
  if (m_toolkit) return -1;
  QorPtr<IToolkit> toolkit;
  // Init has not made the console yet, so a failure here shows no box and only returns -1.
  if (QorClient::CreateInstance(CLSID_Tovrin, IID_Toolkit, toolkit.Out(), nullptr) != kOk || !toolkit)
    return Fail(W(u"Couldn't create Tovrin App.\n"));
  m_toolkit = toolkit;
  m_toolkit->Init(0);
  if (!Init(arguments)) return Fail(W(u"Init failed.\n"));
  RunInitScript();
  // Only a start without embedding can succeed. With one, the services are already up when it is
  // refused, and Fail takes them down again.
  if (embedding == 0) {
    if (!m_services.appState->LaunchDefaultInterface(nullptr))
      return Fail(W(u"Failed to launch default interface - do you have one installed?\n"));
    return 0;
  }
  // This platform knows no window kind an interface could be embedded in.
  if (!embeddingType) return Fail(W(u"Embedding type required.\n"));
  return Fail(W(u"Unknown embedding.\n"));
}

int Application::Fail(const unsigned short* text) {
  if (IConsoleLog* console = m_services.console.Get()) {
    // Written before the range is read, so the reason of the failure is itself among the lines in
    // the box.
    console->Write(kConsoleError, text, true);
    int last = 0, count = 0;
    console->GetLineRange(&last, &count);
    if (count > kBoxLines) count = kBoxLines;
    TString<unsigned short> all;
    // Keeps the newest lines: with last 250 and count 180, count becomes 100 and the loop runs
    // from 151 to 250. A count of 0 gives an empty text.
    for (int number = last - count + 1; number <= last; ++number) {
      TString<unsigned short> line;
      console->GetLine(line, number, nullptr);
      all += line;
      all += W(u"\n");
    }
    platform::x11::ShowMessageBox(kErrorCaption, Utf8(all));
  }
  // Comes after the box, because Deinit releases the console the lines are read from.
  Deinit();
  return -1;
}

int Application::Run() { return m_toolkit ? m_toolkit->Run() : -1; }

int Application::Shutdown() {
  if (m_toolkit) Deinit();
  return -1;
}

void Application::Quit(int32_t code) {
  if (m_toolkit) m_toolkit->Quit(code);
}

// Other codes and a null record give -1; a known code gives 0 even when there is no console to
// write to.
int Application::OnNotify(const ApplicationEvent* event) {
  if (!event || (event->code != kEventConsoleText && event->code != kEventConsoleTextQuiet)) return -1;
  if (!m_services.console) return 0;
  const bool given = event->hasText != 0 && event->text;
  // Without text the first code still writes an empty text, while the quiet one writes nothing.
  if (event->code == kEventConsoleText)
    m_services.console->Write(3, given ? event->text : W(u""), true);
  else if (given)
    m_services.console->Write(3, event->text, false);
  return 0;
}

int Application::GetWindows(TArray<IElement*>& out) {
  return m_services.appState && m_services.appState->GetWindows(out) ? 0 : -1;
}

bool Application::Init(const StringArrayW& arguments) {
  GuiServices& s = m_services;
  s.executableDirectory = ExecutableDirectoryOf(arguments);
  // The result is judged by the pointer alone. The console comes first because the steps below
  // report to it without testing it.
  QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, s.console.Out(), nullptr);
  if (!s.console) return false;
  s.quit = [this](int code) { Quit(code); };
  s.setLanguages = [this](const StringArrayW& languages) { return SetLanguages(languages); };
  s.console->Printf(kConsoleDebug, W(u"Executable path is: \"%s\"\n"), s.executableDirectory.Chars());
  s.console->Printf(kConsoleInfo, W(u"load settings..."));
  // Must succeed before InitVisuals, which uses quarnSection without a test.
  if (!LoadSettings()) {
    s.console->Printf(kConsoleError, W(kFailed));
    return false;
  }
  s.console->Printf(kConsoleInfo, W(kSucceeded));

  s.fonts = std::make_unique<FontSet>();
  s.appState = std::make_unique<AppState>(s);
  QorClient::CreateInstance(CLSID_IoWorksModule, IID_LanguageServices, s.languages.Out(), nullptr);
  s.SetGui(new QuarnGui(s));  // born at count 0: the services' count is its only one
  s.enumerator = std::make_unique<InterfaceEnumerator>(s);
  s.packages = std::make_unique<PackageRegistry>(s);
  s.player = std::make_unique<PlayerContext>(s);
  QorPtr<QuarnGui> theGui = s.Gui();
  if (!s.languages || !theGui || !theGui->Script()) return false;

  s.console->Printf(kConsoleInfo, W(u"initialize audiosystem..."));
  s.console->Printf(kConsoleInfo, W(s.player->Start(arguments) ? kSucceeded : kFailed));

  // Starts at 1 to skip the program's own path. It needs the player context started, as options
  // act on its player and playlist, and the enumerator made, as an option can hand it interfaces.
  // Without a player it returns false, which does not stop the start.
  theGui->HandleCommandLine(arguments, 1);

  InitVisuals();

  s.console->Printf(kConsoleInfo, W(u"load language..."));
  if (!LoadLanguage()) {
    s.console->Printf(kConsoleError, W(kFailed));
    return false;
  }
  s.console->Printf(kConsoleInfo, W(kSucceeded));
  // Set up from the current language table, so the language has to be loaded first.
  if (!s.fonts->Init(s.LanguageTable().Get())) {
    s.console->Printf(kConsoleError, W(u"Font initialization failed!\n"));
    return false;
  }
  if (!theGui->Init()) {
    s.console->Printf(kConsoleError, W(u"Quarn initialization failed!\n"));
    return false;
  }
  if (!s.appState->Init()) {
    s.console->Printf(kConsoleError, W(u"Visual interface initialization failed!\n"));
    return false;
  }
  if (!s.enumerator->Init()) {
    s.console->Printf(kConsoleError, W(u"Interface enumerator initialization failed!\n"));
    return false;
  }
  // Last, so the worker meets a player context and an enumerator that are fully set up, and a
  // start that failed earlier never has it running.
  theGui->StartWorker();
  return true;
}

bool Application::LoadSettings() {
  GuiServices& s = m_services;
  auto tree = std::make_unique<PrefsTree>();
  if (!tree->Build()) return false;
  // Stored only once built, so the services never hold a half-made tree.
  s.settingsTree = std::move(tree);
  s.guiSection = OpenSection(kGuiSection);
  if (!s.guiSection) return false;
  s.guiSection->EnsureStringW(W(u"current_language"), TString<unsigned short>(W(u"English")));
  s.quarnSection = OpenSection(kQuarnSection);
  if (!s.quarnSection) return false;
  s.quarnSection->EnsureStringW(W(u"display_state"), DefaultDisplayState());
  return true;
}

void Application::InitVisuals() {
  GuiServices& s = m_services;
  s.console->Printf(kConsoleInfo, W(u"initialize visuals..."));
  QorClient::CreateInstance(CLSID_VisualHandler, IID_VisualHandler, s.visuals.Out(), nullptr);
  // Tried only with a handler. If just the control fails, the handler stays in the services and
  // Deinit lets it go on its own.
  if (s.visuals) QorClient::CreateInstance(CLSID_Zimbrel2, IID_VisualControl, s.visualControl.Out(), nullptr);
  if (!s.visuals || !s.visualControl) {
    s.console->Printf(kConsoleError, W(kFailed));
    return;
  }
  // With the program in "/opt/zb" the default is "/opt/zb/vis".
  s.quarnSection->EnsureStringW(W(u"visuals_path"), MakePath(s.executableDirectory.Chars(), W(u"vis")));
  s.visuals->LoadAllModules(0);
  if (QorPtr<QuarnGui> gui = s.Gui()) gui->RegisterScriptObject(s.visualControl.Get(), true);
  s.console->Printf(kConsoleInfo, W(kSucceeded));
  // This Attach is paired with the Detach at the start of Deinit.
  QorPtr<IScriptObject> script;
  if (s.visualControl->QueryInterface(IID_ScriptObject, script.Out(), true, nullptr) == kOk && script)
    script->Attach(nullptr);
}

// The script is optional: a missing engine, file or element, or a document that does not load,
// ends the method silently and the start goes on.
void Application::RunInitScript() {
  if (!m_services.engine) return;
  const TString<unsigned short> path = MakePath(m_services.executableDirectory.Chars(), W(u"quarn.xrc"));
  TFile file;
  if (!file.Open(path.Chars(), kFileModeRead | kFileModeShareRead | kFileModeOpenExisting)) return;
  QorPtr<IXmlDocument> document;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_XmlDocument, document.Out(), nullptr) != kOk || !document)
    return;
  int line = 0;
  if (document->Load(&file, &line, nullptr) < 0) return;
  IXmlElement* root = document->GetRoot();
  IXmlElement* init = root ? root->FindChildNamed("init", 0, kXmlElement) : nullptr;
  IXmlElement* script = init ? init->FindChildNamed("script", 0, kXmlElement) : nullptr;
  if (!script) return;
  // Script text in XML carries entities, such as "&lt;" for "<", which must be decoded before the
  // engine can read it. The result of Execute is not looked at, so a failing script does not stop
  // the start.
  TString<unsigned short> raw, text;
  script->DecodeEntities(text, script->GetText(raw));
  if (!text.IsEmpty()) m_services.engine->Execute(text, nullptr, nullptr, nullptr, nullptr);
}

void Application::Deinit() {
  GuiServices& s = m_services;
  // The control leaves first, while the script side it is attached to and its handler still exist.
  if (s.visualControl) {
    QorPtr<IScriptObject> script;
    if (s.visualControl->QueryInterface(IID_ScriptObject, script.Out(), true, nullptr) == kOk && script)
      script->Detach(nullptr);
    s.visualControl.Reset();
  }
  // Runs the de-init script and lets windows and packages go, so it needs the GUI object and the
  // package registry alive. The AppState object itself stays until further down.
  if (s.appState) s.appState->Shutdown();
  if (s.visuals) {
    s.visuals->UnloadUnused();
    s.visuals.Reset();
  }
  // The add-files worker reaches the player context and the enumerator: it ends before them.
  if (QorPtr<QuarnGui> gui = s.Gui()) gui->StopWorker();
  s.packages.reset();
  s.enumerator.reset();
  if (s.player) {
    s.player->Stop();
    s.player.reset();
  }
  if (QorPtr<QuarnGui> gui = s.Gui()) {
    gui->RemoveScriptObjects();
    gui->Shutdown();
  }
  // The local pointer above ended with its block, so it does not keep the GUI object alive past
  // this point.
  s.SetGui(nullptr);
  s.SetLanguageTable(nullptr);
  s.appState.reset();
  s.console.Reset();
  if (s.fonts) {
    s.fonts->Shutdown();
    s.fonts.reset();
  }
  // Everything that keeps settings has stored them by now: the store is written once, here.
  if (s.guiSection) s.guiSection->Save();
  // The sections close only after the save, which goes through guiSection.
  for (QorPtr<IPrefs>* section : {&s.quarnSection, &s.guiSection}) {
    if (*section) (*section)->CloseSection();
    section->Reset();
  }
  s.languages.Reset();
  s.settingsTree.reset();
  // Both callbacks captured this, so they must not outlive the application.
  s.quit = nullptr;
  s.setLanguages = nullptr;
  // The toolkit goes last, after the windows and fonts. An empty m_toolkit is also what lets Start
  // run again.
  if (m_toolkit) {
    m_toolkit->Shutdown();
    m_toolkit.Reset();
  }
}

}  // namespace gui
