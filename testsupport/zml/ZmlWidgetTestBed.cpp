/*
 * Runs widget tests against real windows on an X server started for the program. A global test
 * environment starts that server, binds the configuration and makes the one toolkit, which the
 * helpers then share through g_toolkit. A test body runs on a worker inside WithGuiLoop while the
 * calling thread drives the toolkit's loop, so it can wait for windows, screen contents and
 * console lines that need that loop. Skin turns markup into a document and then a window tree; the
 * script helpers run on that tree's script object, and Close detaches it and waits for its thread.
 */
#include "testsupport/zml/ZmlWidgetTestBed.h"

#include <cstdlib>
#include <thread>

#include "framework/IQorFactory.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/QorObject.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "platform/Event.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/Bounded.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/x11/XvfbServer.h"
#include "testsupport/zml/ScriptValueText.h"
#include "zml/IZmlModule.h"

namespace widgettest {

namespace {

IToolkit* g_toolkit = nullptr;
// Both pointers are constant-initialised, so a UseToolkitInProgram call from another source file's
// static initialiser is not overwritten later. They must be set before the environment's SetUp
// reads them.
QCreateInstanceProc g_inProgram = nullptr;
void (*g_inProgramTeardown)() = nullptr;

// The toolkit's class served from this program.
class InProgramToolkit final : public QorObject<InProgramToolkit, IQorFactory> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  // Only registered when g_inProgram is set, so the pointer is called without a test.
  int CreateInstance(const Guid& iid, void** out, IQorObject* outer) override {
    return g_inProgram(CLSID_Tovrin, iid, out, outer);
  }
};

void ServeToolkitInProgram() {
  IQorLibrary* library = nullptr;
  ASSERT_TRUE(QorClient::GetLibrary(&library));
  QorPtr<IQorLibrary> held(library);
  QorPtr<InProgramToolkit> factory(new InProgramToolkit);
  factory->AddRef();
  ASSERT_EQ(kOk, held->RegisterFactory(CLSID_Tovrin, factory.Get()));
}

class Environment : public ::testing::Environment {
 public:
  // The order matters: the toolkit needs the display and the bound libraries, and the program's
  // own factory must be registered before the first CreateInstance of CLSID_Tovrin asks for it.
  void SetUp() override {
    ASSERT_FALSE(testsupport::StartProgramServer(640, 480).empty());
    ASSERT_TRUE(testsupport::BindTestConfiguration());
    if (g_inProgram) ServeToolkitInProgram();
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_Tovrin, IID_Toolkit, &made, nullptr));
    g_toolkit = static_cast<IToolkit*>(made);
    ASSERT_EQ(kOk, g_toolkit->Init(0));
  }
  // The toolkit is released while the framework is still attached; the program's own teardown
  // comes last, when neither is in use here.
  void TearDown() override {
    g_toolkit->Release();
    QorClient::Detach();
    if (g_inProgramTeardown) g_inProgramTeardown();
  }
};

// Registers during static initialisation, before RUN_ALL_TESTS; googletest then owns and deletes
// the environment. The comma expression only gives the constant a value.
const bool g_registered = (::testing::AddGlobalTestEnvironment(new Environment), true);

// Run answers the code given to Quit, so two distinct codes let WithGuiLoop tell its own quits
// from each other and from anyone else's.
constexpr int kWorkDone = -0x5EED;
constexpr int kFlushed = -0x5EEE;

QorPtr<IConsoleLog> Console() {
  QorPtr<IConsoleLog> log;
  QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, log.Out(), nullptr);
  return log;
}

// Carries a function to a window's thread. The event is set after the work returns, so a waiter
// sees its effects, and being manual-reset it stays set if the work ends before the wait begins.
class FunctionCall final : public QorObject<FunctionCall, IPostedCall> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  explicit FunctionCall(std::function<void()> work) : m_work(std::move(work)) {}
  void RunPosted(intptr_t) override {
    m_work();
    done.Set();
  }
  platform::Event done{platform::EventReset::Manual};

 private:
  friend QorObject;
  ~FunctionCall() = default;
  std::function<void()> m_work;
};

}  // namespace

IToolkit* Toolkit() { return g_toolkit; }

bool UseToolkitInProgram(QCreateInstanceProc create, void (*teardown)()) {
  g_inProgram = create;
  g_inProgramTeardown = teardown;
  return true;
}

QorPtr<IScriptEngine> Engine() {
  QorPtr<IScriptEngine> engine;
  QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, engine.Out(), nullptr);
  return engine;
}

void WithGuiLoop(const std::function<void()>& work) {
  // Drains quits left from earlier: a leftover Quit(0) makes Run answer 0, which is not kFlushed,
  // so the loop runs again until this call's own code arrives.
  g_toolkit->Quit(kFlushed);
  while (g_toolkit->Run() != kFlushed) {
  }
  std::thread worker([&] {
    work();
    g_toolkit->Quit(kWorkDone);
  });
  // Any other quit code while the work runs just re-enters the loop; stopping there would leave
  // the worker waiting on a GUI thread that no longer serves it.
  while (g_toolkit->Run() != kWorkDone) {
  }
  worker.join();
}

std::string ZmlText(const std::string& body) {
  return "<?zml version=\"0.5\"?>\n<zml>\n<interface unique_name=\"main\">\n" + body + "</interface>\n</zml>\n";
}

void Skin::Write(const std::string& name, const std::string& bytes) {
  testsupport::WriteFileBytes(m_dir.dir + "/" + name, bytes);
}

// Writes index.zml before opening the folder as an archive. A failed archive or document creation
// gives kErrNotFound; otherwise the answer is the loader's own. Text in the default font depends
// on the face and size set here, so changing them can change reference pictures.
int Skin::Load(const std::string& zml) {
  Write("index.zml", zml);
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Archive, m_archive.Out(), nullptr) != kOk ||
      !m_archive->OpenA(m_dir.dir.c_str()))
    return kErrNotFound;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ZmlDocument, m_document.Out(), nullptr) != kOk)
    return kErrNotFound;
  ParseOptions options;
  options.language = testsupport::Wide("english");
  options.defaultFont.kind = kFontSystem;
  options.defaultFont.faceName = TStringA("DejaVu Sans");
  options.defaultFont.size = 14;
  Text error;
  return m_document->LoadFromPackage(m_archive.Get(), "index.zml", &options, &error, nullptr);
}

QorPtr<IZmlInterfaceDefinition> Skin::Interface() const {
  QorPtr<IZmlInterfaceDefinition> out;
  if (m_document) m_document->GetInterface(0, reinterpret_cast<IZmlInterfaceDefinition**>(out.Out()));
  return out;
}

// Resolves the type name to a class ID through the interface definition; an unknown type, or a
// Skin not loaded, gives null. The creation's answer is not read: made starts as null and stays so
// unless a window is handed out.
QorPtr<IElement> Skin::Open(const char* name, const char* type) {
  QorPtr<IZmlInterfaceDefinition> definitions = Interface();
  Guid clsid{};
  if (!definitions || definitions->FindWindowType(testsupport::Wide(type).Chars(), &clsid) != kOk)
    return QorPtr<IElement>();
  IElement* made = nullptr;
  const Text window = testsupport::Wide(name);
  definitions->CreateWindowTree(clsid, clsid, window.Chars(), window.Chars(), nullptr, nullptr, &made, nullptr, nullptr,
                                0, 0, 3, kZmlUseDefinitionOffsets | kZmlUseDefinitionAlignment, nullptr, true, nullptr);
  return QorPtr<IElement>(made);
}

QorPtr<IWindow> WindowOf(IElement* element) {
  return QorPtr<IWindow>(reinterpret_cast<IWindow*>(element->QueryInfo(kInfoWindow, nullptr, 0)));
}

// Waits twice because a native handle can exist before the server has mapped the window.
unsigned long WaitUntilShown(IElement* top) {
  QorPtr<IWindow> window = WindowOf(top);
  if (!window || !testsupport::WaitUntil([&] { return window->GetHandle() != 0; })) return 0;
  const unsigned long handle = window->GetHandle();
  testsupport::ServerView view(std::getenv("DISPLAY"));
  return testsupport::WaitUntil([&] { return view.Facts(handle).viewable; }) ? handle : 0;
}

bool WaitUntilShowing(unsigned long window, int x, int y, uint32_t rgb) {
  testsupport::ServerView view(std::getenv("DISPLAY"));
  // The mask drops alpha: a pixel 0xFF336699 matches rgb 0x336699. An rgb with bits above the low
  // 24 can never match.
  return testsupport::WaitUntil(
      [&] { return (view.Image(window, testsupport::WindowRect{x, y, 1, 1}).Argb(0, 0) & 0xFFFFFFu) == rgb; });
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Steps by one character, so overlapping matches count: "aa" occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void Close(IElement* top) {
  // Taken before the detach, while the element still has its window; the reference keeps the
  // window object alive for the wait.
  QorPtr<IWindow> window = WindowOf(top);
  top->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
  if (window) window->WaitForThread();
}

void OnWindowThread(IWindow* window, const std::function<void()>& work) {
  QorPtr<FunctionCall> call(new FunctionCall(work));
  call->AddRef();
  ASSERT_EQ(1, window->PostCall(call.Get(), 0, 0, 0));
  ASSERT_TRUE(call->done.Wait(testsupport::kBoundedWaitMs));
}

IScriptObject* ScriptOf(IElement* element) {
  void* out = nullptr;
  // The false asks for no added reference, so the pointer is good only while the element lives.
  if (!element || element->QueryInterface(IID_ScriptObject, &out, false, nullptr) != kOk) return nullptr;
  return static_cast<IScriptObject*>(out);
}

// A script that succeeds without a data value gives "(object)", distinct from "(failed)".
std::string RunScript(IElement* window, const std::string& script) {
  IScriptObject* result = nullptr;
  const int rc = Engine()->Execute(testsupport::Wide(script), &result, ScriptOf(window), nullptr, nullptr);
  QorPtr<IScriptObject> value(result);
  return rc == kOk ? testsupport::ScriptValueText(value.Get()) : "(failed)";
}

void ExpectAnswers(Skin& skin, std::initializer_list<ScriptAnswer> cases) {
  // A failed ASSERT leaves only this lambda, so the worker still posts its quit and the loop ends.
  // The scripts share one window, so each sees the state left by those before it.
  WithGuiLoop([&] {
    QorPtr<IElement> top = skin.Open("main");
    ASSERT_TRUE(top);
    ASSERT_NE(0u, WaitUntilShown(top.Get()));
    for (const ScriptAnswer& c : cases) EXPECT_EQ(c.answer, RunScript(top.Get(), c.script)) << c.script;
    Close(top.Get());
  });
}

void ExpectReports(IElement* window, std::initializer_list<ScriptReport> cases) {
  for (const ScriptReport& c : cases) {
    // A fresh mark per script keeps earlier scripts' reports out of this check. The lines are read
    // once, right after the script, with no wait for later ones.
    ConsoleLines console;
    EXPECT_EQ(c.answer, RunScript(window, c.script)) << c.script;
    if (!c.report) continue;
    const std::string lines = console.Since();
    if (*c.report)
      EXPECT_NE(std::string::npos, lines.find(c.report)) << c.script << "\n" << lines;
    else
      EXPECT_EQ(std::string::npos, lines.find("Error")) << c.script << "\n" << lines;
  }
}

ConsoleLines::ConsoleLines() {
  int count = 0;
  if (QorPtr<IConsoleLog> log = Console()) log->GetLineRange(&m_mark, &count);
}

std::string ConsoleLines::Since() const {
  std::string out;
  QorPtr<IConsoleLog> log = Console();
  if (!log) return out;
  int last = 0, count = 0;
  log->GetLineRange(&last, &count);
  for (int n = m_mark; n <= last; ++n) {
    Text line;
    int level = 0;
    log->GetLine(line, n, &level);
    out += testsupport::Narrow(line) + "\n";
  }
  return out;
}

// Rereads the joined lines at each try, so the text may span a line break.
bool ConsoleLines::WaitFor(const std::string& text) const {
  return testsupport::WaitUntil([&] { return Since().find(text) != std::string::npos; });
}

// The name forms both file paths, so two pictures with the same name share one reference and
// overwrite each other's kept shot.
void ExpectLikeReference(const testsupport::PngPicture& picture, const std::string& name, int tolerance) {
  testsupport::ExpectLikeReferenceFile(picture,
                                       std::string(ZB_SOURCE_DIR) + "/zml/widgets/tests/reference/" + name + ".png",
                                       std::string(ZB_BINARY_DIR) + "/tests/widget_shots/" + name + ".png", tolerance);
}

// Takes what the server holds at this moment; wait with WaitUntilShowing first if painting may
// still be under way.
testsupport::PngPicture Screenshot(unsigned long window) {
  testsupport::ServerView view(std::getenv("DISPLAY"));
  const testsupport::WindowFacts facts = view.Facts(window);
  return testsupport::OpaquePicture(view.Image(window, testsupport::WindowRect{0, 0, facts.width, facts.height}));
}

}  // namespace widgettest
