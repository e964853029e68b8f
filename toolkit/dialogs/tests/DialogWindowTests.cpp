// The dialogs' own window on the private X server, driven through XTest as a user would: a name
// typed and OK pressed give the path the same canned answer gives; opened on the GUI thread the
// dialog is modal there while the loop goes on serving, its filter picker changes the file list and
// the place the user dragged it to is remembered; the folder dialog shows its title. Pictures of
// the open dialogs are kept as references.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/File.h"
#include "platform/Thread.h"
#include "testsupport/TestSupport.h"
#include "toolkit/IFileDialogs.h"
#include "toolkit/dialogs/DialogWindow.h"
#include "toolkit/dialogs/FileDialogs.h"
#include "toolkit/dialogs/MessageBox.h"
#include "toolkit/element/ElementBase.h"
#include "toolkit/widgets/tests/WidgetTestBed.h"

using widgettest::Scene;
using windowtest::WithGuiLoop;

namespace {

// What the open dialog gives for the folder, shown or answered by the canned answer script.
void Prepare(dialogs::OpenFileDialog* dialog, const std::string& folder, std::vector<const char*> filters) {
  TArray<TStringW> texts;
  for (const char* t : filters) texts.Append(TStringW(TStringA(t)));
  dialog->SetFilters(&texts);
  dialog->SetInitialDirectory(TStringW(TStringA(folder.c_str())));
}

std::vector<std::string> ShowOpen(dialogs::OpenFileDialog* dialog) {
  TArray<TStringW> paths;
  dialog->Show(&paths);
  std::vector<std::string> out;
  for (const TStringW& p : paths) out.emplace_back(TStringA(p).Chars());
  return out;
}

std::vector<std::string> ShowOpen(const std::string& folder) {
  dialogs::OpenFileDialog dialog;
  dialog.AddRef();
  Prepare(&dialog, folder, {"Audio", "*.mp3;*.ogg", "All files", "*"});
  return ShowOpen(&dialog);
}

// An element that runs its call when the left button is released over it, where the input arrives
// (as a skin's button runs its script).
class Opener final : public ElementBase {
 public:
  Opener(IQorObject* outer, QCreateInstanceProc create) : ElementBase(&IID_Element, outer, create) {}
  std::function<void()> onClick;
  uint32_t HitTest(const TPoint*) override { return kModeActive; }
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override {
    if (code == kPointerLeftUp && onClick) onClick();
    return ElementBase::PointerInput(code, point, mode, value);
  }
};

bool IsPanel(uint32_t pixel) { return (pixel & 0xFFFFFF) == 0xC8C8C8; }

// Some pixel of the area on the screen is neither of the two colours.
bool DrawnIn(const testsupport::WindowRect& area, uint32_t empty) {
  testsupport::PngPicture shot = windowtest::Screenshot(area);
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if ((shot.At(x, y) & 0xFFFFFF) != empty) return true;
  return false;
}

// The dialog of that size stands at (left, top) with its folder list's first entry ("..") drawn
// (the lists' entries are attached once the lists are: a few passes of the dialog's window).
bool DialogShownAt(int left, int top, TPoint size, int listsTop = 10) {
  return testsupport::WaitUntil([&] {
    testsupport::PngPicture shot = windowtest::Screenshot(testsupport::WindowRect{left, top, size.x, size.y});
    return shot.width == size.x && IsPanel(shot.At(3, 3)) && IsPanel(shot.At(size.x - 3, size.y - 3)) &&
           DrawnIn(testsupport::WindowRect{left + 12, top + listsTop + 2, 120, 16}, 0xAAAAAA);
  });
}

}  // namespace

TEST(DialogWindow, ANameTypedAndOkPressedGiveWhatTheCannedAnswerGives) {
  testsupport::ScopedTempDir dir;
  for (const char* name : {"b.ogg", "a.mp3", "notes.txt"}) std::ofstream(dir.dir + "/" + name) << "x";
  platform::MakeDirectory((dir.dir + "/album").c_str());
  WithGuiLoop([&] {
    Scene s;  // a window of the program's own stays open when the dialog's closes
    ASSERT_TRUE(s.Open());
    testsupport::ScopedEnv noScript("ZB2_DIALOG_SCRIPT", nullptr);
    std::vector<std::string> shown;
    std::thread user([&] { shown = ShowOpen(dir.dir); });
    const TPoint size = dialogs::DialogSize(0, false);
    const int left = 100, top = 100;  // where a dialog without owner opens
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      testsupport::PngPicture shot = windowtest::Screenshot(testsupport::WindowRect{left, top, size.x, size.y});
      // The panel's grey and, in the file list, the first file's entry (the filter leaves out notes.txt).
      return shot.width == size.x && (shot.At(3, 3) & 0xFFFFFF) == 0xC8C8C8 && (shot.At(250, 15) & 0xFFFFFF) != 0xC8C8C8;
    }));
    // The lists' entries are attached once the lists are: a few passes of the dialog's window.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      testsupport::PngPicture shot = windowtest::Screenshot(testsupport::WindowRect{left + 150, top + 10, 240, 40});
      for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
          if ((shot.At(x, y) & 0xFFFFFF) != 0xAAAAAA) return true;  // a file's name drawn
      return false;
    }));
    windowtest::ExpectLikeReference(windowtest::Screenshot(testsupport::WindowRect{left, top, size.x, size.y}),
                                    "open_dialog", 24, "toolkit/dialogs/tests/reference");
    const int nameY = top + 10 + 220 + 10 + 12;
    s.user.MoveTo(left + 60, nameY);
    s.user.Click(1);
    for (unsigned long sym : {XK_m, XK_i, XK_n, XK_e, XK_period, XK_m, XK_3, XK_u}) s.user.Tap(sym);
    s.user.MoveTo(left + 350, nameY);
    s.user.Click(1);
    user.join();
    ASSERT_EQ(std::vector<std::string>{dir.dir + "/mine.m3u"}, shown);

    const std::string script = dir.dir + "/answers";
    std::ofstream(script) << "folder " << dir.dir << "\ntype mine.m3u\nok\n";
    testsupport::ScopedEnv canned("ZB2_DIALOG_SCRIPT", script.c_str());
    EXPECT_EQ(shown, ShowOpen(dir.dir));
  });
}

TEST(DialogWindow, ListsTheFoldersAndTheFilesThatMatchTheFilter) {
  testsupport::ScopedTempDir dir;
  for (const char* name : {"b.OGG", "a.mp3", "notes.txt"}) std::ofstream(dir.dir + "/" + name) << "x";
  platform::MakeDirectory((dir.dir + "/zeta").c_str());
  platform::MakeDirectory((dir.dir + "/alpha").c_str());
  std::vector<std::string> folders, files;
  dialogs::ListFolder(dir.dir, TStringW(TStringA("*.mp3; *.ogg")), &folders, &files);
  EXPECT_EQ((std::vector<std::string>{"alpha", "zeta"}), folders);
  EXPECT_EQ((std::vector<std::string>{"a.mp3", "b.OGG"}), files);
  files.clear();
  folders.clear();
  dialogs::ListFolder(dir.dir, TStringW(), &folders, &files);
  EXPECT_EQ(3u, files.size());
}

TEST(DialogWindow, OpensWithItsCentreAtTheFractionsOfItsOwnersRoot) {
  WithGuiLoop([] {
    Scene s;  // 300 x 200 at (100, 100)
    ASSERT_TRUE(s.Open());
    dialogs::DialogOwner owner;
    ASSERT_TRUE(owner.Set(s.root));
    owner.SetPosition(0.25, 0.5);
    const TPoint at = owner.Place(TPoint{100, 50});
    EXPECT_EQ(100 + 75 - 50, at.x);
    EXPECT_EQ(100 + 100 - 25, at.y);
    // Where a dialog was left becomes the position that places the next one there, to the pixel.
    for (TPoint left : {TPoint{80, 66}, TPoint{0, 7}, TPoint{133, 151}}) {
      owner.Remember(left, TPoint{100, 50});
      const TPoint again = owner.Place(TPoint{100, 50});
      EXPECT_EQ(left.x, again.x);
      EXPECT_EQ(left.y, again.y);
    }
    dialogs::DialogOwner none;
    EXPECT_FALSE(none.Set(nullptr));
    none.Remember(TPoint{5, 5}, TPoint{100, 50});  // nothing to be relative to: kept
    double x = 0, y = 0;
    none.GetPosition(&x, &y);
    EXPECT_EQ(0.5, x);
    EXPECT_EQ(100, none.Place(TPoint{100, 50}).x);
  });
}

// Opened from a click, on the GUI thread, the dialog does not return before the user answered,
// while the GUI loop goes on serving: other calls run meanwhile, and the dialog's own input
// arrives. The filter picked in the dialog changes its file list and is kept; the place the user
// dragged the dialog to becomes its position.
TEST(DialogWindow, OnTheGuiThreadItIsModalWhileTheLoopServesAndTakesTheFilterAndTheMove) {
  testsupport::ScopedTempDir dir;
  for (const char* name : {"b.ogg", "a.mp3", "notes.txt"}) std::ofstream(dir.dir + "/" + name) << "x";
  WithGuiLoop([&] {
    Scene s;  // 300 x 200 at (100, 100): the owner
    ASSERT_TRUE(s.Open());
    testsupport::ScopedEnv noScript("ZB2_DIALOG_SCRIPT", nullptr);
    struct Opened {
      dialogs::OpenFileDialog dialog;
      std::vector<std::string> paths;
      uint32_t thread = 0;
      std::atomic<bool> answered{false};
    } opened;
    opened.dialog.AddRef();
    ASSERT_TRUE(opened.dialog.SetOwner(s.root));
    Prepare(&opened.dialog, dir.dir, {"Audio", "*.mp3;*.ogg", "Text", "*.txt"});
    // Opened by a click, on the thread the click arrives on.
    void* made = nullptr;
    ASSERT_EQ(kOk, (HandOutElement<Opener, IElement>(&made, nullptr, &elementtest::LocalCreate)));
    auto* opener = static_cast<Opener*>(static_cast<IElement*>(made));
    opener->onClick = [&opened] {
      opened.thread = platform::CurrentThreadId();
      opened.paths = ShowOpen(&opened.dialog);
      opened.answered = true;
    };
    ASSERT_TRUE(s.Add(opener, TRect{10, 10, 60, 40}));
    s.MoveTo(30, 25);
    s.user.Click(1);
    // Centred on the owner: (100 + 150 - 200, 100 + 100 - 154).
    const TPoint size = dialogs::DialogSize(0, false);
    const int left = 50, top = 46;
    ASSERT_TRUE(DialogShownAt(left, top, size));
    // The call that shows the dialog has not returned, yet the GUI thread runs other calls.
    bool served = false;
    EXPECT_TRUE(windowtest::Loop().RunOnGuiThread([&] { served = true; }, testsupport::kBoundedWaitMs));
    EXPECT_TRUE(served);
    EXPECT_FALSE(opened.answered);

    // The picker (below the name field) opens its drop-down, moved up to stay inside the dialog's
    // window: "Text", the second and last row, ends at the window's bottom.
    const int pickerY = top + 10 + 220 + 10 + 24 + 10 + 12;
    s.user.MoveTo(left + 150, pickerY);
    s.user.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return DrawnIn(testsupport::WindowRect{left + 20, top + size.y - 6, 100, 4}, 0xC8C8C8); }));
    s.user.MoveTo(left + 150, top + size.y - 6);
    s.user.Click(1);
    // Only notes.txt is listed now: the second file row is empty.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      return DrawnIn(testsupport::WindowRect{left + 160, top + 12, 100, 14}, 0xAAAAAA) &&
             !DrawnIn(testsupport::WindowRect{left + 160, top + 32, 100, 14}, 0xAAAAAA);
    }));
    s.user.MoveTo(left + 200, top + 19);
    s.user.Click(1);  // notes.txt toggled

    // Dragged by its background, between the two lists, 30 right and 20 down, the pointer moved on
    // once the dialog has followed: the pointer stays at one point of the dialog while both move.
    s.user.MoveTo(left + 145, top + 100);
    s.user.Button(1, true);
    for (int step = 1; step <= 3; ++step) {
      s.user.MoveTo(left + 145 + 10 * step, top + 100 + 20 * step / 3);
      ASSERT_TRUE(DialogShownAt(left + 10 * step, top + 20 * step / 3, size)) << "step " << step;
    }
    s.user.Button(1, false);
    const int movedLeft = left + 30, movedTop = top + 20;
    s.user.MoveTo(movedLeft + 350, movedTop + 10 + 220 + 10 + 12);  // OK
    s.user.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return opened.answered.load(); }));
    EXPECT_EQ(windowtest::GuiThreadId(), opened.thread);
    EXPECT_EQ(std::vector<std::string>{dir.dir + "/notes.txt"}, opened.paths);
    EXPECT_EQ(1, opened.dialog.GetFilterIndex());
    // The centre where it was left, (280, 220), on the owner of 300 x 200 at (100, 100).
    double x = 0, y = 0;
    opened.dialog.GetPosition(&x, &y);
    EXPECT_NEAR(0.6, x, 0.005);
    EXPECT_NEAR(0.6, y, 0.005);
  });
}

// The folder dialog shows its title above the lists and no files; going into a folder and pressing
// OK answers that folder.
TEST(DialogWindow, TheFolderDialogShowsItsTitleAndAnswersTheFolderGoneInto) {
  testsupport::ScopedTempDir dir;
  std::ofstream(dir.dir + "/a.mp3") << "x";
  platform::MakeDirectory((dir.dir + "/album").c_str());
  WithGuiLoop([&] {
    Scene s;
    ASSERT_TRUE(s.Open());
    testsupport::ScopedEnv noScript("ZB2_DIALOG_SCRIPT", nullptr);
    TStringW chosen;
    bool answered = false;
    std::thread user([&] {
      dialogs::FolderDialog dialog;
      dialog.AddRef();
      dialog.SetTitle(TStringW(TStringA("Choose the music folder")));
      dialog.SetInitialPath(TStringW(TStringA(dir.dir.c_str())));
      answered = dialog.Show(&chosen);
    });
    const TPoint size = dialogs::DialogSize(0, true);
    const int left = 100, top = 100, listsTop = 30;
    ASSERT_TRUE(DialogShownAt(left, top, size, listsTop));
    ASSERT_TRUE(testsupport::WaitUntil([&] {  // "album", the second folder row
      return DrawnIn(testsupport::WindowRect{left + 12, top + listsTop + 22, 120, 16}, 0xAAAAAA);
    }));
    windowtest::ExpectLikeReference(windowtest::Screenshot(testsupport::WindowRect{left, top, size.x, size.y}),
                                    "folder_dialog", 24, "toolkit/dialogs/tests/reference");
    s.user.MoveTo(left + 60, top + listsTop + 29);
    s.user.Click(1);
    // In album, whose list holds ".." alone.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      return !DrawnIn(testsupport::WindowRect{left + 12, top + listsTop + 22, 120, 16}, 0xAAAAAA);
    }));
    s.user.MoveTo(left + 350, top + listsTop + 220 + 10 + 12);
    s.user.Click(1);
    user.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(dir.dir + "/album", std::string(TStringA(chosen).Chars()));
  });
}

// A message box shown on the GUI thread does not return before the user closed it, while the GUI
// loop goes on serving meanwhile.
TEST(DialogWindow, AMessageBoxOnTheGuiThreadLeavesTheLoopServing) {
  WithGuiLoop([&] {
    Scene s;
    ASSERT_TRUE(s.Open());
    testsupport::ScopedEnv noHook("ZB2_MESSAGEBOX_LOG", nullptr);
    std::atomic<bool> answered{false};
    ASSERT_TRUE(windowtest::Loop().PostCall(
        [](void* arg) {
          dialogs::ShowMessageBox(TStringW(TStringA("ack!")), TStringW(TStringA("too many files.")));
          *static_cast<std::atomic<bool>*>(arg) = true;
        },
        &answered));
    // The box, centred on the screen, over the scene.
    const int centreX = windowtest::kScreenWidth / 2, centreY = windowtest::kScreenHeight / 2;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      return !DrawnIn(testsupport::WindowRect{centreX - 4, centreY - 4, 8, 2}, 0xECECEC);
    }));
    bool served = false;
    EXPECT_TRUE(windowtest::Loop().RunOnGuiThread([&] { served = true; }, testsupport::kBoundedWaitMs));
    EXPECT_TRUE(served);
    EXPECT_FALSE(answered);
    // Its OK button, in the middle below the text: the first row of the button's face colour.
    const testsupport::PngPicture column = windowtest::Screenshot(testsupport::WindowRect{centreX, centreY, 1, 120});
    int okY = -1;
    for (int y = 0; y < column.height && okY < 0; ++y)
      if ((column.At(0, y) & 0xFFFFFF) == 0xD8D8D8) okY = centreY + y;
    ASSERT_GE(okY, 0);
    s.user.MoveTo(centreX - 10, okY + 4);  // beside the label
    s.user.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return answered.load(); }));
  });
}
