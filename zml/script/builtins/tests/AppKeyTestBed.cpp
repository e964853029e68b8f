// The process the key-script suites run in (see AppKeyTestBed.h).
#include "zml/script/builtins/tests/AppKeyTestBed.h"

#include <thread>

#include "framework/foundation/QorClient.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/Bounded.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/x11/XvfbServer.h"
#include "zml/script/ScriptObject.h"

namespace appkeytest {

namespace {

std::string g_display;
IToolkit* g_toolkit = nullptr;
IWindowList* g_windows = nullptr;

template <class I>
I* Toolkits(const Guid& iid) {
  void* out = nullptr;
  // A failed creation becomes a null pointer, which the assertions in SetUp report. A created
  // interface is kept as a raw pointer in the globals, and TearDown gives its reference back.
  if (QorClient::CreateInstance(CLSID_Tovrin, iid, &out, nullptr) != kOk) return nullptr;
  return static_cast<I*>(out);
}

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_display = testsupport::StartProgramServer(640, 480);
    ASSERT_FALSE(g_display.empty());
    ASSERT_TRUE(testsupport::BindTestConfiguration());
    g_toolkit = Toolkits<IToolkit>(IID_Toolkit);
    g_windows = Toolkits<IWindowList>(IID_WindowList);
    ASSERT_NE(nullptr, g_toolkit);
    ASSERT_NE(nullptr, g_windows);
    ASSERT_EQ(kOk, g_toolkit->Init(0));
  }
  void TearDown() override {
    // Either pointer is still null when an assertion ended SetUp early. The interfaces are
    // released before the client they were made through is detached.
    if (g_windows) g_windows->Release();
    if (g_toolkit) g_toolkit->Release();
    QorClient::Detach();
  }
};

// The initialiser adds the environment ahead of RUN_ALL_TESTS; the comma yields true just to give
// the constant a value. GoogleTest owns the environment and deletes it.
const bool g_registered = (::testing::AddGlobalTestEnvironment(new Environment), true);

// Codes no window ever quits the loop with.
constexpr int kWorkDone = -0x5EED;
constexpr int kFlushed = -0x5EEE;

}  // namespace

const std::string& DisplayName() { return g_display; }
IToolkit* Toolkit() { return g_toolkit; }
IWindowList* WindowList() { return g_windows; }

QorPtr<IWindow> NewWindow() {
  QorPtr<IWindow> window;
  EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_Tovrin, IID_Window, window.Out(), nullptr));
  return window;
}

void WithGuiLoop(const std::function<void()>& work) {
  // Posts a marker and runs the loop until that code comes back, so quits left with other codes
  // are used up before the worker starts.
  g_toolkit->Quit(kFlushed);
  while (g_toolkit->Run() != kFlushed) {
  }
  std::thread worker([&] {
    // A failed ASSERT inside work returns from work alone, so the quit below is still sent and the
    // main thread does not wait forever.
    work();
    g_toolkit->Quit(kWorkDone);
  });
  // A last window that closes ends a run with 0; the loop goes on until the work is done.
  while (g_toolkit->Run() != kWorkDone) {
  }
  worker.join();
}

QorPtr<ElementObject> ElementObject::Make(const char* name) {
  auto* made = new ElementObject;
  // The reference taken by hand passes to the QorPtr. The count is already one when the script
  // face and the element meet the host, so a passing AddRef and Release cannot delete it.
  made->AddRef();
  QorPtr<ElementObject> object(made);
  auto* face = new ScriptObject(made);
  made->AddExtension(face);
  made->m_script = face;
  face->SetName(testsupport::Wide(name));
  // The element adds itself to the host it is made in.
  void* element = nullptr;
  EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_Tovrin, IID_Element, &element, static_cast<IExtensionHost*>(made)));
  made->m_element = static_cast<IElement*>(element);
  return object;
}

std::string ElementObject::Attach() {
  m_script->Attach(script_runtime::Engine());
  TString<unsigned short> handle;
  m_script->GetValue(handle);
  return testsupport::Narrow(handle);
}

QorPtr<IWindow> ElementObject::Window() {
  return QorPtr<IWindow>(reinterpret_cast<IWindow*>(m_element->QueryInfo(kInfoWindow, nullptr, 0)));
}

ShownWindow::ShownWindow(const char* name) : m_object(ElementObject::Make(name)), m_window(NewWindow()) {}

bool ShownWindow::Open() {
  IElement* root = m_object->Element();
  if (!m_window || !root || !root->SetWindow(m_window.Get())) return false;
  // Attached visible, the root is shown as soon as its native window is made.
  ElementEvent record{};
  record.flags = kFlagVisible;
  record.rect = TRect{0, 0, 120, 80};
  if (!root->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0)) return false;
  // Set before the waits, so Close still detaches the root when one of them gives up.
  m_attached = true;
  if (!testsupport::WaitUntil([&] { return m_window->GetHandle() != 0; })) return false;
  m_handle = m_window->GetHandle();
  testsupport::ServerView view(DisplayName());
  // Keys pressed through XTest go to the window with the keyboard focus, so Open succeeds only
  // once the server names this one.
  return testsupport::WaitUntil([&] { return view.Focus() == m_handle; });
}

void ShownWindow::Close() {
  if (!m_attached) return;
  // Cleared first, so the destructor's Close does nothing after a test has closed the window
  // itself.
  m_attached = false;
  m_object->Element()->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
  m_window->WaitForThread();
}

std::vector<std::string> AppKeyTest::Lines() {
  std::vector<std::string> lines;
  for (const auto& e : m_log->Entries()) lines.push_back(e.text);
  return lines;
}

QorPtr<IScriptObject> AppKeyTest::Attached(const std::string& name, std::string* handle) {
  QorPtr<IScriptObject> o = Container(name);
  o->Attach(m_engine);
  Text h;
  o->GetValue(h);
  *handle = N(h);
  return o;
}

}  // namespace appkeytest
