// The process the window suites run in (see WindowTestBed.h).
#include "toolkit/window/tests/WindowTestBed.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "framework/foundation/QorClient.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "surface/ISurface.h"
#include "testsupport/Bounded.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/XvfbServer.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/element/tests/ElementTestBed.h"
#include "toolkit/window/RequestPools.h"
#include "zb_test_paths.h"

namespace windowtest {

namespace {

std::string g_display;
// Read from the environment once in SetUp, before the server starts, so ScreenDepth answers the
// depth that was asked for from then on.
int g_depth = 24;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* depth = std::getenv("ZB2_TEST_XVFB_DEPTH")) g_depth = std::atoi(depth);
    std::vector<std::string> options;
    // Only the exact text "1" switches the extension off; unset, "0" or "yes" leaves the options
    // empty.
    if (const char* noArgb = std::getenv("ZB2_TEST_XVFB_NO_ARGB"); noArgb && std::string(noArgb) == "1")
      options = {"-extension", "Composite"};
    g_display = testsupport::StartProgramServer(kScreenWidth, kScreenHeight, g_depth, options);
    // A failed assertion returns from SetUp at once, so the steps below run only with a display to
    // work on.
    ASSERT_FALSE(g_display.empty());
    // Both paths are set before the framework is attached; the last argument, 1, replaces a value
    // inherited from the shell.
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    ASSERT_EQ(kOk, Loop().Init(0));
    ASSERT_NE(nullptr, Loop().Display());
  }
  void TearDown() override {
    // What the library's teardown does when its last user detaches (this copy has none).
    ToolkitContext::Instance().Windows().ClearGlobalProperties();
    QorClient::Detach();
  }
};

// Runs during static initialisation, ahead of the tests. The comma expression gives the call a
// value to store, and the test framework owns and deletes the environment.
const bool g_registered = (::testing::AddGlobalTestEnvironment(new Environment), true);

// Codes no window ever quits the loop with.
constexpr int kWorkDone = -0x5EED;
constexpr int kFlushed = -0x5EEE;

// A posted call that runs a function once and signals it ran.
class FunctionCall final : public IPostedCall {
 public:
  explicit FunctionCall(const std::function<void()>& work) : m_work(work) {}
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return ++m_refs; }
  int Release() override {
    // The count is kept in a local because m_refs is gone once the object has deleted itself.
    int n = --m_refs;
    if (n == 0) delete this;
    return n;
  }
  void RunPosted(intptr_t) override {
    m_work();
    // Set only after the work has returned, so whoever waits on the event can read what the work
    // wrote.
    m_done.Set();
  }
  platform::Event& Done() { return m_done; }

 private:
  std::atomic<int> m_refs{1};
  std::function<void()> m_work;
  // Manual reset keeps the event set, so a wait that begins after the call has run still returns
  // at once.
  platform::Event m_done{platform::EventReset::Manual};
};

}  // namespace

const std::string& DisplayName() { return g_display; }
int ScreenDepth() { return g_depth; }
Toolkit& Loop() { return ToolkitContext::Instance().Loop(); }

std::vector<int> WithGuiLoop(const std::function<void()>& work) {
  // The loop's end closes the windows still open and waits for them: none may be left here.
  if (ToolkitContext::Instance().Windows().Count() != 0) {
    ADD_FAILURE() << "a window is open before the loop runs";
    return {};
  }
  // Quits asked while no loop ran (a window that went between two tests) would end this loop early.
  Loop().Quit(kFlushed);
  // Earlier quits come out of Run first and are dropped; the loop stops at the marker queued just
  // above.
  while (Loop().Run() != kFlushed) {
  }
  std::thread worker([&] {
    work();
    // A window the test left open would keep the loop closing it for ever.
    if (!testsupport::WaitUntil([] { return ToolkitContext::Instance().Windows().Count() == 0; })) {
      ADD_FAILURE() << "the test left a window open";
      // Returning instead would leave the main thread in its loop and the join below waiting with
      // it, so the whole program ends here.
      std::abort();
    }
    Loop().Quit(kWorkDone);
  });
  std::vector<int> codes;
  // Each other code is kept and the loop is run again: if a last window closes with 0 before the
  // work is done, the answer is {0}. kWorkDone itself is not recorded.
  for (int code; (code = Loop().Run()) != kWorkDone;) codes.push_back(code);
  worker.join();
  return codes;
}

uint32_t GuiThreadId() {
  uint32_t id = 0;
  // The wait is bounded; if the call does not run in time the expectation fails and the id
  // answered is still 0.
  EXPECT_TRUE(Loop().RunOnGuiThread([&] { id = platform::CurrentThreadId(); }, testsupport::kBoundedWaitMs));
  return id;
}

bool AttachChild(IElement* child, IElement* parent, TRect rect, uint32_t attachFlags, bool shown) {
  ElementEvent record{};
  record.parent = parent;
  record.rect = rect;
  record.attachFlags = attachFlags;
  record.flags = shown ? static_cast<uint32_t>(kFlagVisible) : 0;
  return child->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
}

std::vector<int32_t> PoolsInUse(IWindow* window) {
  RequestPools& pools = ToolkitContext::Instance().Pools();
  std::vector<int32_t> counts;
  OnWindowThread(window, [&] {
    counts = {pools.requests.InUse(),   pools.changes.InUse(), pools.values.InUse(),
              pools.animations.InUse(), pools.regions.InUse(), pools.regionRecords.InUse()};
  });
  return counts;
}

void StampWithPassTime(testsupport::RecordingKind* kind, Window* window) {
  // The clock holds a bare pointer, so the window must outlive whatever the kind still records.
  kind->SetClock([window] { return window->LastPassTime(); });
}

testsupport::PngPicture Screenshot(const testsupport::WindowRect& area) {
  testsupport::ServerView view(DisplayName());
  testsupport::ServerImage image = view.Image(0, area);
  testsupport::PngPicture picture;
  picture.width = image.width;
  picture.height = image.height;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) picture.pixels.push_back(image.Argb(x, y));
  return picture;
}

void ExpectLikeReference(const testsupport::PngPicture& picture, const std::string& name, int tolerance,
                         const std::string& folder) {
  testsupport::ExpectLikeReferenceFile(picture, std::string(ZB_SOURCE_DIR) + "/" + folder + "/" + name + ".png",
                                       std::string(ZB_BINARY_DIR) + "/tests/window_shots/" + name + ".png", tolerance);
}

void OnWindowThread(IWindow* window, const std::function<void()>& work) {
  // The count goes 1 at creation, 2 with the test's reference, and the creation reference is
  // dropped once the window holds its own. The test's reference keeps the event alive until the
  // wait is over.
  auto* call = new FunctionCall(work);
  call->AddRef();  // the test's, for the wait
  ASSERT_EQ(1, window->PostCall(call, 0, 0, 0));
  call->Release();  // the creation reference: the window counts the call while it waits
  if (!call->Done().Wait(testsupport::kBoundedWaitMs)) {
    ADD_FAILURE() << "the call did not run on the window's thread";
    // The work usually captures the caller's locals by reference, so returning while it could
    // still run would leave it writing to a dead stack frame.
    std::abort();
  }
  call->Release();
}

TopWindow::TopWindow(bool layered, bool shown, IElement* root, IWindow* window, TRect rect) {
  m_root = root ? root : elementtest::NewElement();
  // An early return here or below leaves m_window null, which is what Attached reports; the
  // destructor still releases the root.
  if (window && !m_root->SetWindow(window)) return;
  ElementEvent record{};
  record.flags = (layered ? static_cast<uint32_t>(kFlagLayered) : 0) | (shown ? static_cast<uint32_t>(kFlagVisible) : 0);
  record.rect = rect;
  if (!m_root->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0)) return;
  m_window = reinterpret_cast<IWindow*>(m_root->QueryInfo(kInfoWindow, nullptr, 0));
  m_impl = Window::Resolve(m_window);
  if (m_impl) m_impl->Release();  // the face's reference keeps it
}

TopWindow::~TopWindow() {
  // Close needs both the root and the window, so it comes before either reference is released.
  Close();
  if (m_window) m_window->Release();
  m_root->Release();
}

unsigned long TopWindow::Handle() {
  if (!m_window) return 0;
  testsupport::WaitUntil([&] { return m_window->GetHandle() != 0; });
  // Asked again whatever the wait's outcome, so a timeout answers 0.
  return m_window->GetHandle();
}

bool TopWindow::Present(int x, int y, int width, int height, const Picture& picture, IRegion* outline) {
  if (!Handle()) return false;
  bool shown = false;
  // The captures by reference are sound because OnWindowThread does not return before the work has
  // run. Any early return inside leaves shown false.
  OnWindowThread(m_window, [&] {
    m_impl->RunGuiRequest(GuiRequest{kGuiMove, 0, 0, x, y, 0});
    Region rect(RegionLocking::None);
    rect.SetRect(0, 0, width, height);
    m_impl->SetOutline(outline ? outline : &rect);
    ISurface* surface = m_impl->Surface();
    SurfaceLockInfo info{};
    // The order matters: the surface gets its size before it is locked, and a failure at any step
    // skips the drawing and the update.
    if (!surface || !surface->CreateSized(width, height, false) || !surface->Lock(&info, kSurfaceWrite)) return;
    auto* pixels = static_cast<uint32_t*>(info.pixels);
    // The pitch counts pixels, not bytes, since it indexes a uint32_t pointer: with a pitch of
    // 200, row 2, column 5 is element 405.
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column)
        pixels[static_cast<size_t>(row) * info.pitch + column] = picture(column, row);
    // The lock ends before UpdateScreen is called to show the new pixels.
    surface->Unlock(&info, kSurfaceWrite);
    shown = m_impl->UpdateScreen(nullptr);
  });
  return shown;
}

void TopWindow::Close() {
  // Makes a second call harmless, such as the destructor's after a test closed the window itself,
  // and does nothing when the attach failed.
  if (m_closed || !m_window) return;
  m_closed = true;
  m_root->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
  m_window->WaitForThread();
  // Cleared only after the window's thread has ended; m_impl is still valid because m_window's
  // reference is released later, in the destructor.
  m_impl->SetInputSink(nullptr);
}

}  // namespace windowtest
