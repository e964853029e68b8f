// The open dialog's own window on the private X server, driven through XTest as a user would: a
// name typed and OK pressed give the path the same canned answer gives; a picture of the open
// dialog is kept as a reference.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/File.h"
#include "testsupport/TestSupport.h"
#include "toolkit/IFileDialogs.h"
#include "toolkit/dialogs/DialogWindow.h"
#include "toolkit/dialogs/FileDialogs.h"
#include "toolkit/widgets/tests/WidgetTestBed.h"

using widgettest::Scene;
using windowtest::WithGuiLoop;

namespace {

// What the open dialog gives for the folder, shown or answered by the canned answer script.
std::vector<std::string> ShowOpen(const std::string& folder) {
  dialogs::OpenFileDialog dialog;
  dialog.AddRef();
  TArray<TStringW> filters;
  for (const char* t : {"Audio", "*.mp3;*.ogg", "All files", "*"}) filters.Append(TStringW(TStringA(t)));
  dialog.SetFilters(&filters);
  dialog.SetInitialDirectory(TStringW(TStringA(folder.c_str())));
  TArray<TStringW> paths;
  dialog.Show(&paths);
  std::vector<std::string> out;
  for (const TStringW& p : paths) out.emplace_back(TStringA(p).Chars());
  return out;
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
    const TPoint size = dialogs::DialogSize(0);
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
    dialogs::DialogOwner none;
    EXPECT_FALSE(none.Set(nullptr));
    EXPECT_EQ(100, none.Place(TPoint{100, 50}).x);
  });
}
