// The desktop's side of file associations: Exec arguments quoted by the
// entry format's rules, the default list edited so that taking back gives
// the old text again, and MIME types looked up in a private database.
#include "platform/DesktopApplications.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/tests/PlatformTestHelpers.h"
#include "testsupport/TestSupport.h"

namespace platform {
namespace desktop {
namespace {

using platform_test::WriteWholeFile;
using testsupport::ScopedEnv;
using testsupport::ScopedTempDir;

TEST(DesktopApplicationsTest, ExecArgumentsAreQuotedByTheEntryFormatsRules) {
  const struct {
    const char* argument;
    const char* quoted;  // null: refused
  } cases[] = {
      {"/usr/bin/zimbrel2", "/usr/bin/zimbrel2"},
      {"/opt/my player/zb", "\"/opt/my player/zb\""},
      // '"', '`', '$' and '\' escaped inside the quotes, then every '\' of the
      // quoted text written as "\\".
      {"/a\"b`c$d\\e", "\"/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e\""},
      {"/odd/100%", "/odd/100%%"},
      {"/odd/50% off", "\"/odd/50%% off\""},
      {"/tab\there", nullptr},
      {"/line\nbreak", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    std::string out = "(unchanged)";
    EXPECT_EQ(c.quoted != nullptr, QuoteExecArgument(c.argument, &out)) << c.argument;
    EXPECT_EQ(c.quoted ? c.quoted : "(unchanged)", out) << c.argument;
  }
  EXPECT_EQ("a\\\\b\\nc\\td", EscapeEntryString("a\\b\nc\td"));
}

// Adding the player as the default of some types and taking it back gives
// every list its old bytes again, whatever stood in it.
TEST(DesktopApplicationsTest, TakingTheDefaultsBackGivesTheOldListAgain) {
  const std::string id = "zimbrel2.desktop";
  const std::vector<std::string> types = {"audio/mpeg", "audio/ogg"};
  const struct {
    const char* before;
    const char* added;
  } cases[] = {
      {"", "[Default Applications]\naudio/mpeg=zimbrel2.desktop;\naudio/ogg=zimbrel2.desktop;\n"},
      {"[Added Associations]\nimage/png=viewer.desktop;\n",
       "[Added Associations]\nimage/png=viewer.desktop;\n[Default Applications]\naudio/mpeg=zimbrel2.desktop;\n"
       "audio/ogg=zimbrel2.desktop;\n"},
      {"[Default Applications]\naudio/mpeg = other.desktop;third.desktop\n\n[Removed Associations]\nx/y=z;\n",
       "[Default Applications]\naudio/mpeg =zimbrel2.desktop; other.desktop;third.desktop\n"
       "audio/ogg=zimbrel2.desktop;\n\n[Removed Associations]\nx/y=z;\n"},
      {"# mine\n[Default Applications]\n# players\naudio/ogg=other.desktop;\n",
       "# mine\n[Default Applications]\n# players\naudio/ogg=zimbrel2.desktop;other.desktop;\n"
       "audio/mpeg=zimbrel2.desktop;\n"},
      {"[Default Applications]\ntext/plain=editor.desktop;",
       "[Default "
       "Applications]\ntext/plain=editor.desktop;\naudio/mpeg=zimbrel2.desktop;\naudio/ogg=zimbrel2.desktop;\n"},
  };
  for (const auto& c : cases) {
    const std::string added = EditDefaultApplications(c.before, id, types, {});
    EXPECT_EQ(c.added, added) << c.before;
    EXPECT_EQ(added, EditDefaultApplications(added, id, types, {})) << "adding twice changes nothing";
    const std::string back = EditDefaultApplications(added, id, {}, types);
    if (std::string(c.before).back() == ';')
      EXPECT_EQ(std::string(c.before) + "\n", back) << "a last line gains its line end";
    else
      EXPECT_EQ(c.before, back);
  }
  // Already the default further down the list: the player moves to the front.
  EXPECT_EQ("[Default Applications]\naudio/mpeg=zimbrel2.desktop;a.desktop;\n",
            EditDefaultApplications("[Default Applications]\naudio/mpeg=a.desktop;zimbrel2.desktop;\n", id,
                                    {"audio/mpeg"}, {}));
}

TEST(DesktopApplicationsTest, MimeTypesComeFromTheDesktopsDatabase) {
  ScopedTempDir dir;
  ASSERT_TRUE(MakePrivateFolders((dir.dir + "/home/mime").c_str()));
  ASSERT_TRUE(MakePrivateFolders((dir.dir + "/shared/mime").c_str()));
  WriteWholeFile(dir.dir + "/home/mime/globs2", "60:audio/x-mine:*.mp3\n#60:audio/x-comment:*.mp3\n");
  WriteWholeFile(dir.dir + "/shared/mime/globs2",
                 "50:audio/mpeg:*.mp3\n60:audio/x-mine:*.MP3\n60:audio/x-mp3-playlist:*.mp3\n"
                 "50:text/x-c++src:*.C:cs\n50:text/x-csrc:*.c\nbad line\n99:x/y:*.mp3.gz\n");
  ScopedEnv home("XDG_DATA_HOME", (dir.dir + "/home").c_str());
  ScopedEnv shared("XDG_DATA_DIRS", ("relative:" + dir.dir + "/shared").c_str());
  EXPECT_EQ((std::vector<std::string>{"audio/x-mine", "audio/x-mp3-playlist"}), MimeTypesOfExtension("Mp3"));
  EXPECT_EQ((std::vector<std::string>{"text/x-c++src", "text/x-csrc"}), MimeTypesOfExtension("C"));
  EXPECT_EQ((std::vector<std::string>{"text/x-csrc"}), MimeTypesOfExtension("c"));
  EXPECT_TRUE(MimeTypesOfExtension("flac").empty());
}

}  // namespace
}  // namespace desktop
}  // namespace platform
