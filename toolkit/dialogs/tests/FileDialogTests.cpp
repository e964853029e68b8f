// The file and folder dialogs answered by canned answers: the paths they give, the filter they keep,
// the caller's extension area reached, and the script's reading.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"
#include "toolkit/IFileDialogs.h"
#include "toolkit/TovrinFactory.h"
#include "toolkit/element/tests/ElementTestBed.h"
#include "toolkit/dialogs/DialogScript.h"

namespace {

using testsupport::RecordingKind;

template <class I>
QorPtr<I> MakeDialog(const Guid& iid) {
  QorPtr<I> dialog;
  EXPECT_EQ(kOk, CreateTovrinObject(ComponentClass{}, iid, dialog.Out(), nullptr));
  return dialog;
}

std::vector<std::string> Utf8(const TArray<TStringW>& texts) {
  std::vector<std::string> out;
  for (const TStringW& t : texts) out.emplace_back(TStringA(t).Chars());
  return out;
}

TArray<TStringW>* Filters(TArray<TStringW>* out) {
  for (const char* t : {"Audio", "*.mp3;*.ogg", "Playlists", "*.m3u", "All files", "*"})
    out->Append(TStringW(TStringA(t)));
  return out;
}

// A script file for the test, named by ZB2_DIALOG_SCRIPT while the object lives.
struct Script {
  testsupport::ScopedTempDir dir;
  std::string path = dir.dir + "/answers";
  testsupport::ScopedEnv env{"ZB2_DIALOG_SCRIPT", path.c_str()};
  explicit Script(const std::string& text) { std::ofstream(path) << text; }
};

TEST(FileDialogs, ThreeFilesOfOneFolderGiveThreePathsInTheirOrder) {
  Script script("folder /music/album\nselect b.mp3\nselect a.mp3\nselect c d.ogg\nok\n"
                "folder /\nselect root.mp3\nok\n");
  QorPtr<IOpenFileDialog> dialog = MakeDialog<IOpenFileDialog>(IID_OpenFileDialog);
  TArray<TStringW> paths;
  EXPECT_TRUE(dialog->Show(&paths));
  EXPECT_EQ((std::vector<std::string>{"/music/album/b.mp3", "/music/album/a.mp3", "/music/album/c d.ogg"}),
            Utf8(paths));
  TArray<TStringW> more;  // the root folder gets no second separator
  EXPECT_TRUE(dialog->Show(&more));
  EXPECT_EQ(std::vector<std::string>{"/root.mp3"}, Utf8(more));
}

TEST(FileDialogs, ACancelledDialogKeepsTheFilterSetBeforeAndAddsNothing) {
  Script script("folder /music\nselect a.mp3\nfilter 0\ncancel\nfilter 1\nok\nfilter 9\ntype x.mp3\nok\n");
  QorPtr<IOpenFileDialog> dialog = MakeDialog<IOpenFileDialog>(IID_OpenFileDialog);
  TArray<TStringW> filters;
  dialog->SetFilters(Filters(&filters));
  dialog->SetFilterIndex(2);
  TArray<TStringW> paths;
  EXPECT_FALSE(dialog->Show(&paths));
  EXPECT_EQ(0, paths.Count());
  EXPECT_EQ(2, dialog->GetFilterIndex());
  // OK without anything named adds nothing but takes the filter the user picked.
  EXPECT_FALSE(dialog->Show(&paths));
  EXPECT_EQ(1, dialog->GetFilterIndex());
  // A pick past the filters is no pick; a typed name stands in the initial folder.
  dialog->SetInitialDirectory(TStringW(TStringA("/start")));
  EXPECT_TRUE(dialog->Show(&paths));
  EXPECT_EQ(1, dialog->GetFilterIndex());
  EXPECT_EQ(std::vector<std::string>{"/start/x.mp3"}, Utf8(paths));
  // Past the script's last answer the dialog is cancelled.
  EXPECT_FALSE(dialog->Show(&paths));
}

TEST(FileDialogs, WithoutMultipleSelectionOnlyTheFirstNameIsTaken) {
  Script script("folder /a\nselect 1.mp3\nselect 2.mp3\nok\n");
  QorPtr<IOpenFileDialog> dialog = MakeDialog<IOpenFileDialog>(IID_OpenFileDialog);
  dialog->SetMultiSelect(false);
  TArray<TStringW> paths;
  EXPECT_TRUE(dialog->Show(&paths));
  EXPECT_EQ(std::vector<std::string>{"/a/1.mp3"}, Utf8(paths));
}

TEST(FileDialogs, TheExtensionAreasButtonReachesItsCaller) {
  Script script("button 7\nbutton 8\ncancel\n");
  QorPtr<IOpenFileDialog> dialog = MakeDialog<IOpenFileDialog>(IID_OpenFileDialog);
  RecordingKind* area = elementtest::NewKind();
  EXPECT_TRUE(dialog->SetExtensionArea(area, 40));
  TArray<TStringW> paths;
  EXPECT_FALSE(dialog->Show(&paths));
  std::vector<intptr_t> clicks;
  for (const RecordingKind::Note& n : area->ChildNotes())
    if (n.code == kNotifyClick) clicks.push_back(n.value);
  EXPECT_EQ((std::vector<intptr_t>{7, 8}), clicks);
  dialog.Reset();  // the dialog let its reference go: ours is the last
  area->Release();
}

TEST(FileDialogs, SaveAndFolderDialogsAnswerOnePath) {
  Script script("folder /lists\ntype mine.m3u\nok\ncancel\nfolder /music\nselect rock\nok\nfolder /music\nok\n");
  QorPtr<ISaveFileDialog> save = MakeDialog<ISaveFileDialog>(IID_SaveFileDialog);
  QorPtr<IFolderDialog> folder = MakeDialog<IFolderDialog>(IID_FolderDialog);
  TStringW path;
  EXPECT_TRUE(save->Show(&path));
  EXPECT_STREQ("/lists/mine.m3u", TStringA(path).Chars());
  EXPECT_FALSE(save->Show(&path));
  EXPECT_STREQ("/lists/mine.m3u", TStringA(path).Chars());  // a cancelled dialog leaves the answer alone
  EXPECT_TRUE(folder->Show(&path));
  EXPECT_STREQ("/music/rock", TStringA(path).Chars());
  EXPECT_TRUE(folder->Show(&path));
  EXPECT_STREQ("/music", TStringA(path).Chars());
}

TEST(FileDialogs, OwnerAndPosition) {
  QorPtr<IFolderDialog> dialog = MakeDialog<IFolderDialog>(IID_FolderDialog);
  double x = 0, y = 0;
  dialog->GetPosition(&x, &y);
  EXPECT_EQ(0.5, x);
  EXPECT_EQ(0.5, y);
  dialog->SetPosition(0.25, 0.75);
  dialog->GetPosition(&x, &y);
  EXPECT_EQ(0.25, x);
  EXPECT_EQ(0.75, y);
  RecordingKind* free = elementtest::NewKind();  // no window: refused
  EXPECT_FALSE(dialog->SetOwner(free));
  EXPECT_FALSE(dialog->SetOwner(nullptr));
  free->Release();
}

TEST(DialogScript, ParsesAnswersAndReportsWhatIsNoCommand) {
  std::string error;
  std::vector<dialogs::DialogAnswer> answers =
      dialogs::ParseDialogScript("# comment\r\n\nfolder /x\r\nselect a\nfilter -1\njump\nok\nbutton 3\n", &error);
  ASSERT_EQ(2u, answers.size());
  EXPECT_TRUE(answers[0].accepted);
  EXPECT_EQ("/x", answers[0].folder);
  EXPECT_EQ(std::vector<std::string>{"a"}, answers[0].selected);
  EXPECT_EQ(-1, answers[0].filterIndex);
  EXPECT_EQ("line 5: not a dialog command: filter -1", error);
  EXPECT_FALSE(answers[1].accepted);  // unfinished: cancelled
  EXPECT_EQ(std::vector<int32_t>{3}, answers[1].buttons);
}

}  // namespace
