// zmlview, the skin viewer, as a skin's author runs it: one window of a package on a private X
// server, drawn with its image styles and its text display's caption; and what it says when the
// window cannot be had.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/ChildProcess.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/x11/XvfbServer.h"
#include "zb_test_paths.h"

namespace {

const std::string kPackage = std::string(ZB_SOURCE_DIR) + "/zml/widgets/tests/data/viewskin";

struct Viewer {
  testsupport::XvfbServer server;
  testsupport::ChildProcess view;
  bool Start(const std::vector<std::string>& arguments) {
    if (!server.Start(320, 200)) return false;
    std::vector<std::string> argv = {"env", "DISPLAY=" + server.DisplayName(), "ASAN_OPTIONS=detect_leaks=0",
                                     ZB_ZMLVIEW_EXE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return view.Start(argv, std::string(), true, testsupport::ChildErrors::Capture);
  }
};

// The window appears where its definition puts it, 240 x 100, its gradient, the caption in its
// font and colour on the display's black, and the orange bar, as the reference shows them.
TEST(ZmlView, ShowsAWindowOfAPackage) {
  Viewer v;
  ASSERT_TRUE(v.Start({kPackage, "test/view", "main"}));
  testsupport::ServerView view(v.server.DisplayName());
  unsigned long window = 0;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    for (unsigned long w : view.TopWindows()) {
      const testsupport::WindowFacts f = view.Facts(w);
      if (f.viewable && f.width == 240 && f.height == 100) window = w;
    }
    return window != 0;
  })) << v.view.ErrorOutput();
  const testsupport::WindowFacts facts = view.Facts(window);
  EXPECT_EQ(40, facts.x);
  EXPECT_EQ(30, facts.y);
  // The children come with the passes after the first: the picture is taken once the bar shows.
  testsupport::PngPicture picture;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    picture = testsupport::OpaquePicture(view.Image(window, testsupport::WindowRect{0, 0, 240, 100}));
    return picture.width == 240 && picture.At(20, 70) == 0xFFF28C28u;
  }));
  testsupport::ExpectLikeReferenceFile(picture,
                                       std::string(ZB_SOURCE_DIR) + "/zml/widgets/tests/reference/zmlview_main.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/widget_shots/zmlview_main.png", 2);
  v.view.Stop();
}

TEST(ZmlView, SaysWhatItCannotOpen) {
  Viewer v;
  ASSERT_TRUE(v.Start({kPackage, "test/view", "absent"}));
  EXPECT_EQ(1, v.view.Wait(testsupport::kBoundedWaitMs));
  EXPECT_NE(std::string::npos, v.view.ErrorOutput().find("zmlview: the window \"absent\" cannot be made"))
      << v.view.ErrorOutput();
}

}  // namespace
