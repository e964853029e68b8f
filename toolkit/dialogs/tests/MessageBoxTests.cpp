// The toolkit's message box answered by its log hook, and written to standard error without a
// display.
#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"
#include "toolkit/dialogs/MessageBox.h"

namespace {

// Builds the narrow string first, because the wide one is converted from it and the tests can then
// keep plain literals.
TStringW W(const char* text) { return TStringW(TStringA(text)); }

TEST(MessageBox, TheLogHookRecordsCaptionAndTextAndAnswersOk) {
  testsupport::ScopedTempDir dir;
  testsupport::ScopedEnv hook("ZB2_MESSAGEBOX_LOG", (dir.dir + "/boxes.log").c_str());
  EXPECT_EQ(dialogs::kAnswerOk, dialogs::ShowMessageBox(W("ack!"), W("too many files.\nsorry.")));
  // The line feed inside the text is expected as the two characters backslash and n, so the text
  // field stays on one line of the log.
  EXPECT_EQ("caption: ack!\ntext: too many files.\\nsorry.\n", testsupport::ReadFileBytes(dir.dir + "/boxes.log"));
}

TEST(MessageBox, WithoutADisplayItGoesToStandardError) {
  testsupport::ScopedEnv noHook("ZB2_MESSAGEBOX_LOG", nullptr);
  testsupport::ScopedEnv noDisplay("DISPLAY", nullptr);
  // Capture has to start before the box is shown, since only output written after this call is
  // returned below.
  testing::internal::CaptureStderr();
  EXPECT_EQ(dialogs::kAnswerOk, dialogs::ShowMessageBox(W("Complete"), W("Uninstall successful.")));
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, written.find("Complete"));
  EXPECT_NE(std::string::npos, written.find("Uninstall successful."));
}

}  // namespace
