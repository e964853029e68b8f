// The message box's log hook: each box as two lines whatever its text holds, appended.
#include <gtest/gtest.h>

#include "platform/MessageBoxLog.h"
#include "testsupport/TestSupport.h"

namespace {

// Points ZB2_MESSAGEBOX_LOG at a file in a temporary folder, records boxes through
// RecordMessageBox and compares the whole log byte for byte.
TEST(MessageBoxLog, RecordsEachBoxAsTwoLines) {
  testsupport::ScopedTempDir dir;
  {
    testsupport::ScopedEnv none("ZB2_MESSAGEBOX_LOG", nullptr);
    EXPECT_FALSE(platform::RecordMessageBox("a", "b"));
  }
  testsupport::ScopedEnv hook("ZB2_MESSAGEBOX_LOG", (dir / "boxes.log").c_str());
  EXPECT_TRUE(platform::RecordMessageBox("error launching...", "line one\nC:\\path\r\nlast\n"));
  EXPECT_TRUE(platform::RecordMessageBox("", ""));
  // Newline, carriage return and backslash are written as two characters each, so no text can add
  // a line; empty strings still give both lines.
  EXPECT_EQ(
      "caption: error launching...\ntext: line one\\nC:\\\\path\\r\\nlast\\n\n"
      "caption: \ntext: \n",
      testsupport::ReadFileBytes(dir / "boxes.log"));
  testsupport::ScopedEnv unwritable("ZB2_MESSAGEBOX_LOG", (dir / "missing/boxes.log").c_str());
  EXPECT_FALSE(platform::RecordMessageBox("a", "b"));
}

}  // namespace
