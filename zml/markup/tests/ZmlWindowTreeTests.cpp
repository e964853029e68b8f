// Windows made from interface definitions under a private X server: window trees with their
// children, placement, drag limits, properties and the init notification on each window's own
// thread; a top window alone; the including interface's windows owned by the including one; and
// what creation answers when nothing can be made. The GUI loop runs on the main thread while each
// test works on another, as the program runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/Thread.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/x11/XvfbServer.h"
#include "testsupport/zml/TestZmlWindow.h"
#include "toolkit/IToolkit.h"
#include "toolkit/IWindow.h"
#include "toolkit/IElement.h"
#include "zml/markup/IZmlWindowLink.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlWindowTypeRegistry.h"
#include "zml/markup/tests/MarkupTestBed.h"
#include "zb_test_paths.h"

namespace {

using markuptest::N;
using markuptest::Skin;
using markuptest::U;
using markuptest::ZmlText;
using testsupport::TestZmlWindowLog;

IToolkit* g_toolkit = nullptr;
uint32_t g_guiThread = 0;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_FALSE(testsupport::StartProgramServer(640, 480).empty());
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_Tovrin, IID_Toolkit, &made, nullptr));
    g_toolkit = static_cast<IToolkit*>(made);
    ASSERT_EQ(kOk, g_toolkit->Init(0));
    g_guiThread = platform::CurrentThreadId();
  }
  void TearDown() override {
    ZmlMarkupTeardown();
    g_toolkit->Release();
    QorClient::Detach();
  }
};

const bool g_registered = (::testing::AddGlobalTestEnvironment(new Environment), true);

constexpr int kWorkDone = -0x5EED;
constexpr int kFlushed = -0x5EEE;

// Runs work on a worker thread while this (the GUI) thread runs the loop; the loop returns only
// once every toolkit window is gone, so work closes what it opened.
void WithGuiLoop(const std::function<void()>& work) {
  g_toolkit->Quit(kFlushed);
  while (g_toolkit->Run() != kFlushed) {
  }
  std::thread worker([&] {
    work();
    g_toolkit->Quit(kWorkDone);
  });
  while (g_toolkit->Run() != kWorkDone) {
  }
  worker.join();
}

// The thread a window's posted calls run on.
class ThreadProbe final : public QorObject<ThreadProbe, IPostedCall> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  void RunPosted(intptr_t) override {
    thread = platform::CurrentThreadId();
    done.Set();
  }
  std::atomic<uint32_t> thread{0};
  platform::Event done{platform::EventReset::Manual};

 private:
  friend QorObject;
  ~ThreadProbe() = default;
};

uint32_t WindowThread(IWindow* window) {
  QorPtr<ThreadProbe> probe(new ThreadProbe);
  probe->AddRef();
  if (window->PostCall(probe.Get(), 0, 0, 0) != 1 || !probe->done.Wait(testsupport::kBoundedWaitMs)) return 0;
  return probe->thread;
}

QorPtr<IWindow> WindowOf(IElement* element) {
  return QorPtr<IWindow>(reinterpret_cast<IWindow*>(element->QueryInfo(kInfoWindow, nullptr, 0)));
}

// Detaches a window tree's top element and waits until its window's thread has ended.
void Close(IElement* top) {
  QorPtr<IWindow> window = WindowOf(top);
  top->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
  if (window) window->WaitForThread();
}

std::string NameOfDefinition(IElement* element) {
  QorPtr<IZmlWindowLink> link;
  if (!element || element->QueryInterface(IID_ZmlWindowLink, link.Out(), true, nullptr) != kOk) return "(no link)";
  return testsupport::DefinitionName(link->GetDefinition());
}

// Compares the picture with zml/markup/tests/reference/<name>.png (see ExpectLikeReferenceFile).
void ExpectLikeReference(const testsupport::PngPicture& picture, const std::string& name, int tolerance) {
  testsupport::ExpectLikeReferenceFile(picture, std::string(ZB_SOURCE_DIR) + "/zml/markup/tests/reference/" + name + ".png",
                                       std::string(ZB_BINARY_DIR) + "/tests/zml_shots/" + name + ".png", tolerance);
}

const std::string kType = testsupport::kTestZmlWindowText;

const std::string kTree =
    "<windowtype name=\"Test\" uid=\"" + kType + "\"/>\n"
    "<window name=\"main\" type=\"Test\" offset=\"10,10,200,120\">\n"
    "  <window name=\"left\" type=\"test\" offset=\"0,0,50,50\" drag_min_offset=\"5,6\" "
    "drag_min_alignment=\"0.5,0.25\"/>\n"
    "  <window name=\"right\" type=\"Test\" alignment=\"0.5,0,1,1\">\n"
    "    <window name=\"deep\" type=\"Test\"/>\n"
    "  </window>\n"
    "</window>\n"
    "<window name=\"refused\" type=\"Test\"/>\n";

// The framework stays bound for the program (the environment's), with the toolkit and its loop.
class ZmlWindowTrees : public ::testing::Test {
 protected:
  void TearDown() override { ZmlMarkupTeardown(); }
  void SetUp() override {
    ASSERT_TRUE(m_type.Registered());
    TestZmlWindowLog::Get().Clear();
    ASSERT_EQ(kOk, m_skin.Load(ZmlText(kTree)));
    m_interface = m_skin.Interface();
  }
  // A tree of the interface's window "main" as the application makes one.
  int Create(IElement** out, bool wholeTree, const TArray<ZmlWindowProperty>* properties = nullptr,
             const char16_t* name = u"main", IZmlInterfaceDefinition* from = nullptr) {
    const TRect rect{100, 80, 300, 200};
    const TRectF placement{0, 0, 0, 0};
    return (from ? from : m_interface.Get())
        ->CreateWindowTree(testsupport::CLSID_TestZmlWindow, testsupport::CLSID_TestZmlWindow, U(name).Chars(),
                           U(u"mainPlacement").Chars(), nullptr, nullptr, out, &rect, &placement, 0, 0, 0,
                           kZmlUseDefinitionOffsets, properties, wholeTree, nullptr);
  }

  // Makes the interface's window `name` as a tree's top (top: counted for the caller) and waits
  // until its native window is mapped at width x height; facts: what the server says of it.
  void OpenOnScreen(IZmlInterfaceDefinition* from, const char16_t* name, int width, int height, QorPtr<IElement>* top,
                    testsupport::ServerView& view, testsupport::WindowFacts* facts, unsigned long* handle) {
    IElement* made = nullptr;
    ASSERT_EQ(kOk, Create(&made, false, nullptr, name, from));
    ASSERT_TRUE(made);
    *top = QorPtr<IElement>(made);
    QorPtr<IWindow> window = WindowOf(made);
    ASSERT_TRUE(window);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return window->GetHandle() != 0; }));
    *handle = window->GetHandle();
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      *facts = view.Facts(*handle);
      return facts->viewable && facts->width == width && facts->height == height;
    })) << facts->width << " x " << facts->height;
  }

  // The test type in this program's own table (the one the markup linked in reads).
  testsupport::ScopedTestZmlWindowType m_type{new ZmlWindowTypeRegistry};
  Skin m_skin;
  QorPtr<IZmlInterfaceDefinition> m_interface;
};

// The window and its direct children are made, placed and given their definitions; each runs its
// init once, on the window's own thread, which is not the GUI thread.
TEST_F(ZmlWindowTrees, ATreeIsMadeAndInitialisedOnItsWindowsThread) {
  WithGuiLoop([&] {
    const unsigned short title[] = {'Z', 'm', 'l', 0};
    TArray<ZmlWindowProperty> properties;
    properties.Append(ZmlWindowProperty{TString<char>("title"), const_cast<unsigned short*>(title), kPropertyText, true});
    properties.Append(ZmlWindowProperty{TString<char>("zmltest.shared"), reinterpret_cast<void*>(intptr_t{5}),
                                        kPropertyInteger, false});
    properties.Append(ZmlWindowProperty{TString<char>(""), nullptr, kPropertyInteger, true});
    IElement* top = nullptr;
    ASSERT_EQ(kOk, Create(&top, false, &properties));
    ASSERT_TRUE(top);
    QorPtr<IElement> hold(top);
    ASSERT_TRUE(testsupport::WaitUntil([] { return TestZmlWindowLog::Get().Inits().size() >= 3; }));
    QorPtr<IWindow> window = WindowOf(top);
    ASSERT_TRUE(window);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return window->GetHandle() != 0; })) << "a native window appears";
    const uint32_t windowThread = WindowThread(window.Get());
    ASSERT_NE(0u, windowThread);
    EXPECT_NE(g_guiThread, windowThread);
    std::vector<std::string> names;
    for (const auto& init : TestZmlWindowLog::Get().Inits()) {
      names.push_back(init.name);
      EXPECT_EQ(windowThread, init.thread) << init.name;
    }
    EXPECT_EQ((std::vector<std::string>{"main", "left", "right"}), names) << "once each, parents first, no grandchild";

    EXPECT_EQ("main", NameOfDefinition(top));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return top->GetChild(1) != nullptr; }));
    EXPECT_EQ("left", NameOfDefinition(top->GetChild(0)));
    EXPECT_EQ("right", NameOfDefinition(top->GetChild(1)));
    EXPECT_EQ(nullptr, top->GetChild(1)->GetChild(0));
    TPoint limit{0, 0};
    TPointF fraction{0, 0};
    EXPECT_TRUE(top->GetChild(0)->GetDragLimit(1, &limit, &fraction));
    EXPECT_EQ(6, limit.y);
    EXPECT_EQ(0.5, fraction.x);

    int32_t type = 0;
    EXPECT_EQ(static_cast<void*>(m_interface.Get()), top->GetProperty(kZmlInterfaceProperty, &type, false, false));
    EXPECT_EQ(kPropertyCounted, type);
    EXPECT_EQ(nullptr, top->GetChild(0)->GetProperty(kZmlInterfaceProperty, &type, false, false))
        << "a child finds its interface through its top window";
    const auto* text = static_cast<const unsigned short*>(window->GetProperty("Title", &type, false));
    ASSERT_TRUE(text);
    EXPECT_EQ("Zml", N(TString<unsigned short>(text)));
    EXPECT_EQ(5, reinterpret_cast<intptr_t>(window->GetProperty("zmltest.shared", &type, false)));
    Close(top);
  });
}

TEST_F(ZmlWindowTrees, AWholeTreeHasEveryDescendant) {
  WithGuiLoop([&] {
    IElement* top = nullptr;
    ASSERT_EQ(kOk, Create(&top, true));
    QorPtr<IElement> hold(top);
    ASSERT_TRUE(testsupport::WaitUntil([] { return TestZmlWindowLog::Get().Inits().size() >= 4; }));
    std::vector<std::string> names;
    for (const auto& init : TestZmlWindowLog::Get().Inits()) names.push_back(init.name);
    EXPECT_EQ((std::vector<std::string>{"main", "left", "right", "deep"}), names);
    Close(top);
  });
}

// A window whose definition names a shape takes it as its outline: the shape the server holds for
// the native window is the definition's region for the window's size, a rectangle without its four
// rounded-off corners.
TEST_F(ZmlWindowTrees, AWindowsShapeIsItsDefinitionsShape) {
  Skin skin;
  ASSERT_EQ(kOk, skin.Load(ZmlText(
                     "<windowtype name=\"Test\" uid=\"" + kType + "\"/>\n"
                     "<shape name=\"cut\"><shape_rect/>DIFF<shape_ellipse offset=\"-8,-8,8,8\" alignment=\"0,0,0,0\"/>"
                     "DIFF<shape_ellipse offset=\"-8,-8,8,8\" alignment=\"1,0,1,0\"/>"
                     "DIFF<shape_ellipse offset=\"-8,-8,8,8\" alignment=\"0,1,0,1\"/>"
                     "DIFF<shape_ellipse offset=\"-8,-8,8,8\" alignment=\"1,1,1,1\"/></shape>\n"
                     "<window name=\"cutwin\" type=\"Test\" offset=\"0,0,120,80\" shape=\"cut\"/>\n")));
  QorPtr<IZmlInterfaceDefinition> cut = skin.Interface();
  WithGuiLoop([&] {
    testsupport::ServerView view(std::getenv("DISPLAY"));
    QorPtr<IElement> hold;
    testsupport::WindowFacts facts;
    unsigned long handle = 0;
    ASSERT_NO_FATAL_FAILURE(OpenOnScreen(cut.Get(), u"cutwin", 120, 80, &hold, view, &facts, &handle));
    IElement* top = hold.Get();
    QorPtr<IRegion> expected = markup_services::NewRegion();
    QorPtr<IZmlWindowLink> link;
    ASSERT_EQ(kOk, top->QueryInterface(IID_ZmlWindowLink, link.Out(), true, nullptr));
    const TRect box{0, 0, facts.width, facts.height};
    ASSERT_TRUE(link->GetDefinition()->GetShapeRegion(&box, expected.Get()));
    QorPtr<IRegion> shape = markup_services::NewRegion();
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      shape->Clear();
      for (const testsupport::WindowRect& r : view.Shape(handle)) {
        const TRect rect{r.x, r.y, r.x + r.width, r.y + r.height};
        shape->CombineRect(&rect, kRegionUnion);
      }
      return shape->Equals(expected.Get());
    })) << facts.width << " x " << facts.height;
    for (const TPoint corner : {TPoint{0, 0}, TPoint{facts.width - 1, 0}, TPoint{0, facts.height - 1},
                                TPoint{facts.width - 1, facts.height - 1}})
      EXPECT_FALSE(shape->ContainsPoint(&corner)) << corner.x << "," << corner.y;
    const TPoint middle{facts.width / 2, facts.height / 2};
    EXPECT_TRUE(shape->ContainsPoint(&middle));
    Close(top);
  });
}

// A window tree's screenshot: the top window and its two children each paint their background
// image style (a colour fill, a raster resized from a PSD layer, a text in DejaVu Sans), the
// children over the top window.
TEST_F(ZmlWindowTrees, ATreePaintsItsImageStyles) {
  Skin skin;
  skin.package.Write("skin.psd", markuptest::AuthorPsd(64, 48, {markuptest::Layer("panel", 0, 0, 32, 24)}));
  ASSERT_EQ(kOk, skin.Load(ZmlText(
                     "<windowtype name=\"Test\" uid=\"" + kType + "\"/>\n"
                     "<fontstyle name=\"label\" face=\"DejaVu Sans\" size=\"14\"/>\n"
                     "<window name=\"painted\" type=\"Test\" offset=\"0,0,200,120\">\n"
                     "  <imagestyle name=\"background\"><color_fill color=\"#2040A0\"/>"
                     "<text font_style=\"label\" color=\"#FFFFFF\" justification=\"h_center\" "
                     "offset=\"0,90,0,0\" alignment=\"0,0,1,1\">Zimbrel</text></imagestyle>\n"
                     "  <window name=\"fill\" type=\"Test\" offset=\"10,10,90,80\" alignment=\"0,0,0,0\">\n"
                     "    <imagestyle name=\"background\"><color_fill color=\"#E03020\"/></imagestyle>\n"
                     "  </window>\n"
                     "  <window name=\"raster\" type=\"Test\" offset=\"110,10,190,80\" alignment=\"0,0,0,0\">\n"
                     "    <imagestyle name=\"background\"><color_fill color=\"#000000\"/>"
                     "<raster source=\"skin.psd|panel\" fillmode=\"resize\" inner_rect=\"8,8,24,16\" "
                     "outer_rect=\"0,0,32,24\" offset=\"2,2,-2,-2\" alignment=\"0,0,1,1\"/></imagestyle>\n"
                     "  </window>\n"
                     "</window>\n")))
      << N(skin.error);
  QorPtr<IZmlInterfaceDefinition> painted = skin.Interface();
  WithGuiLoop([&] {
    testsupport::ServerView view(std::getenv("DISPLAY"));
    QorPtr<IElement> hold;
    testsupport::WindowFacts facts;
    unsigned long handle = 0;
    ASSERT_NO_FATAL_FAILURE(OpenOnScreen(painted.Get(), u"painted", 200, 120, &hold, view, &facts, &handle));
    IElement* top = hold.Get();
    uint32_t fill = 0, back = 0;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      const testsupport::ServerImage image = view.Image(0, {facts.x, facts.y, 200, 120});
      if (image.width != 200) return false;
      fill = image.Argb(50, 40) & 0xFFFFFF;
      back = image.Argb(5, 5) & 0xFFFFFF;
      return fill == 0xE03020 && back == 0x2040A0;
    })) << std::hex << fill << " " << back << " at " << std::dec << facts.x << "," << facts.y;
    const testsupport::ServerImage image = view.Image(0, {facts.x, facts.y, 200, 120});
    testsupport::PngPicture shot;
    shot.width = image.width;
    shot.height = image.height;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) shot.pixels.push_back(0xFF000000u | image.Argb(x, y));
    ExpectLikeReference(shot, "window_tree", 2);
    Close(top);
  });
}

// A top window alone: no children, no definition handed, no placement and no init.
TEST_F(ZmlWindowTrees, ATopWindowComesAlone) {
  WithGuiLoop([&] {
    IElement* top = nullptr;
    ASSERT_EQ(kOk, m_interface->CreateTopWindow(testsupport::CLSID_TestZmlWindow, U(u"MAIN").Chars(), &top, nullptr,
                                                nullptr, nullptr));
    QorPtr<IElement> hold(top);
    EXPECT_EQ((std::vector<std::string>{"main"}), TestZmlWindowLog::Get().Configured());
    EXPECT_EQ("", NameOfDefinition(top));
    int32_t type = 0;
    EXPECT_EQ(static_cast<void*>(m_interface.Get()), top->GetProperty(kZmlInterfaceProperty, &type, false, false));
    EXPECT_EQ(kErrNotFound, m_interface->CreateTopWindow(CLSID_ZmlGenericWindow, U(u"main").Chars(), &top, nullptr,
                                                         nullptr, nullptr));
    EXPECT_EQ(kErrInvalidParameter, m_interface->CreateTopWindow(testsupport::CLSID_TestZmlWindow, U(u"").Chars(),
                                                                 &top, nullptr, nullptr, nullptr));
    EXPECT_TRUE(TestZmlWindowLog::Get().Inits().empty());
  });
}

TEST_F(ZmlWindowTrees, WhatCannotBeMadeIsSaid) {
  WithGuiLoop([&] {
    IElement* top = nullptr;
    EXPECT_EQ(kZmlNoWindowMade, Create(&top, false, nullptr, u"refused")) << "the type refused the definition";
    EXPECT_EQ(kErrNotFound, Create(&top, false, nullptr, u"absent"));
    EXPECT_EQ(kErrInvalidParameter, Create(&top, false, nullptr, u""));
    EXPECT_EQ(nullptr, top);
  });
}

// A window of the including interface, asked of the including one, is made there and owned by the
// interface that was asked.
TEST_F(ZmlWindowTrees, AnIncludedInterfacesWindowIsOwnedByTheAsker) {
  Skin child;
  ASSERT_EQ(kOk, child.Load(ZmlText("<rect name=\"own\">0,0,1,1</rect>\n"), "english", m_interface.Get()));
  QorPtr<IZmlInterfaceDefinition> asker = child.Interface();
  WithGuiLoop([&] {
    IElement* top = nullptr;
    ASSERT_EQ(kOk, Create(&top, false, nullptr, u"main", asker.Get()));
    QorPtr<IElement> hold(top);
    int32_t type = 0;
    EXPECT_EQ(static_cast<void*>(asker.Get()), top->GetProperty(kZmlInterfaceProperty, &type, false, false));
    ASSERT_TRUE(testsupport::WaitUntil([] { return TestZmlWindowLog::Get().Inits().size() >= 3; }));
    Close(top);
  });
}

}  // namespace
