// The script object "files" under a stand-in for `:zimbrel`: associations
// of file-name extensions kept in the registry store and exported to a
// private desktop (its own data and configuration folders, its own MIME
// database), asked for again through the scripts, the store and the
// desktop's own tool (xdg-mime), and taken back byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/mediacore/IMediaCore.h"
#include "core/scriptobjects/IFileAssociations.h"
#include "ioworks/languages/ILanguageServices.h"
#include "platform/Registry.h"
#include "testsupport/core/CoreTestSupport.h"
#include "testsupport/core/ScriptRootDouble.h"

namespace {

using platform::Hive;
using platform::RegistryStore;
using testsupport::Narrow;
using testsupport::ReadFileBytes;
using testsupport::Wide;

constexpr Hive kRoot = Hive::ClassesRoot;

// The desktop's MIME database of the private desktop: two extensions share
// audio/mpeg, one names two types.
const char kGlobs[] =
    "# private MIME database\n"
    "50:audio/mpeg:*.mp3\n"
    "50:audio/mpeg:*.mpga\n"
    "50:audio/x-wav:*.wav\n"
    "50:audio/ogg:*.ogg\n"
    "50:audio/x-vorbis+ogg:*.ogg\n";

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string String(const std::string& key, const char* value = nullptr) {
  std::string text;
  return RegistryStore::GetString(kRoot, key.c_str(), value, &text) ? text : "(none)";
}

class FilesScriptObjectTest : public coretest::BoundCoreTest {
 protected:
  void SetUp() override {
    BoundCoreTest::SetUp();
    // A desktop of the test's own: nothing of the user's is read or changed.
    data = home.dir + "/data";
    exe = home.dir + "/bin/zimbrel2";
    for (const char* dir : {"/data", "/share/mime", "/etc", "/bin", "/config"})
      ASSERT_EQ(0, system(("mkdir -p '" + home.dir + dir + "'").c_str()));
    testsupport::WriteFileBytes(home.dir + "/share/mime/globs2", kGlobs);
    testsupport::WriteFileBytes(exe, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(0, chmod(exe.c_str(), 0755));
    env.emplace_back(new testsupport::ScopedEnv("HOME", home.dir.c_str()));
    env.emplace_back(new testsupport::ScopedEnv("XDG_DATA_HOME", data.c_str()));
    env.emplace_back(new testsupport::ScopedEnv("XDG_DATA_DIRS", (home.dir + "/share").c_str()));
    env.emplace_back(new testsupport::ScopedEnv("XDG_CONFIG_DIRS", (home.dir + "/etc").c_str()));
    env.emplace_back(new testsupport::ScopedEnv("XDG_CURRENT_DESKTOP", nullptr));
    env.emplace_back(new testsupport::ScopedEnv("DESKTOP_SESSION", nullptr));
    mimeapps = std::string(getenv("XDG_CONFIG_HOME")) + "/mimeapps.list";
    entry = data + "/applications/zimbrel2.desktop";

    root = std::make_unique<coretest::ScriptRootDouble>();
    ASSERT_TRUE(root->Ready());
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_MediaCore, KIND_FilesScriptObject, &made, nullptr));
    files = QorPtr<IFileAssociations>(static_cast<IFileAssociations*>(made));
    // What the player context does: the program's path, then the object
    // hung under the root.
    ASSERT_EQ(kOk, files->SetExecutablePath(Wide(exe)));
    script = coretest::ScriptRootDouble::ScriptOf(files.Get());
    ASSERT_TRUE(root->Hang(script));
  }
  void TearDown() override {
    if (root) root->TakeDown(script);
    files.Reset();
    root.reset();
    env.clear();
    BoundCoreTest::TearDown();
  }

  // The first error line of a script, or its value when it reported none.
  std::string Outcome(const std::string& text) {
    const coretest::ScriptRan ran = root->Run(text);
    return ran.errors.empty() ? ran.value : ran.errors[0];
  }
  std::string Registered(const std::string& extension) {
    return Outcome(":zimbrel.files.IsFileAssociationRegistered(\"" + extension + "\")");
  }
  std::string XdgDefault(const std::string& type) { return Output("xdg-mime query default " + type + " 2>/dev/null"); }

  std::string data, exe, mimeapps, entry;
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
  std::unique_ptr<coretest::ScriptRootDouble> root;
  QorPtr<IFileAssociations> files;
  IScriptObject* script = nullptr;
};

TEST_F(FilesScriptObjectTest, ScriptsRegisterAskAndRemoveAssociations) {
  const std::string cannot = "RegisterFileAssociation: Unable to register file association for Zimbrel 2 - ";
  const std::string badVerb = "RegisterFileAssociation: Invalid registration type option in second parameter.";
  const struct {
    std::string script;
    std::string outcome;
  } cases[] = {
      {":zimbrel.files.IsFileAssociationRegistered(\"mp3\")", "false"},
      {":zimbrel.files.RegisterFileAssociation(\"mp3\")", "registered"},
      {":zimbrel.files.IsFileAssociationRegistered(\"MP3\")", "open,add"},
      {":zimbrel.files.RegisterFileAssociation(\"ogg\", \"add\")", "registered"},
      {":zimbrel.files.IsFileAssociationRegistered(\"ogg\")", "add"},
      // Renewed with fewer verbs: the old ones do not stay.
      {":zimbrel.files.RegisterFileAssociation(\"mp3\", \"open\")", "registered"},
      {":zimbrel.files.IsFileAssociationRegistered(\"mp3\")", "open"},
      {":zimbrel.files.RegisterFileAssociation(\"wav\", \"\\\"OPEN\\\", Add\")", "registered"},
      {":zimbrel.files.IsFileAssociationRegistered(\"wav\")", "open,add"},
      {":zimbrel.files.RegisterFileAssociation(\"wma\", \"open; play\")", badVerb},
      {":zimbrel.files.RegisterFileAssociation(\"wma\", \" , \\t,\")", badVerb},  // no verb is no removal
      {":zimbrel.files.IsFileAssociationRegistered(\"wma\")", "false"},
      {":zimbrel.files.RegisterFileAssociation(\".mp3\")", cannot + "invalid parameter to call"},
      {":zimbrel.files.RegisterFileAssociation(\"a/b\")", cannot + "invalid parameter to call"},
      {":zimbrel.files.RegisterFileAssociation(\"abcdefghijklmnopq\")", cannot + "invalid parameter to call"},
      {":zimbrel.files.RegisterFileAssociation(\"abcdefghijklmnop\")", "registered"},
      {":zimbrel.files.IsFileAssociationRegistered(\"mp3 \")",
       "IsFileAssociationRegistered: Error querying if file extension is registered for Zimbrel 2 - invalid "
       "parameter to call"},
      {":zimbrel.files.UnregisterFileAssociation(\"wav\")", "unregistered"},
      {":zimbrel.files.IsFileAssociationRegistered(\"wav\")", "false"},
      {":zimbrel.files.UnregisterFileAssociation(\"wav\")",
       "UnregisterFileAssociation: Unable to unregister file association for Zimbrel 2 - you do not have permission "
       "from the operating system to perform this operation"},
      {":zimbrel.files.UnregisterFileAssociation(\"flac\")",
       "UnregisterFileAssociation: Unable to unregister file association for Zimbrel 2 - you do not have permission "
       "from the operating system to perform this operation"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.outcome, Outcome(c.script)) << c.script;
  EXPECT_FALSE(RegistryStore::KeyExists(kRoot, ".wma")) << "a refused list changes nothing";
  EXPECT_FALSE(RegistryStore::KeyExists(kRoot, ".flac")) << "removing what was never made makes nothing";
  EXPECT_FALSE(RegistryStore::KeyExists(kRoot, "Zimbrel2.flac.File"));
}

// The layout in the store, with the verbs' names from the language.
TEST_F(FilesScriptObjectTest, TheStoreHoldsTheAssociationsLayout) {
  const std::string language = home.dir + "/english.xml";
  testsupport::WriteFileBytes(language,
                              "<?xml version=\"1.0\"?>\n<translation><module name=\"zimbrel gui\">"
                              "<language name=\"english\"><section name=\"fileassociations\">"
                              "<item name=\"open.commandname\">Play with Zimbrel 2</item>"
                              "<item name=\"addtoplaylist.commandname\">Add to the playlist</item>"
                              "</section></language></module></translation>\n");
  void* made = nullptr;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_LanguageServices, &made, nullptr));
  QorPtr<ILanguageServices> languages(static_cast<ILanguageServices*>(made));
  ASSERT_EQ(1, languages->AddLanguageFiles(Wide(language).Chars(), nullptr));
  StringArray<unsigned short> english;
  english.Append(Wide("english"));
  ASSERT_TRUE(languages->SetLanguageList(english));

  EXPECT_EQ("registered", Outcome(":zimbrel.files.RegisterFileAssociation(\"mp3\", \"\", \"MPEG audio\")"));
  const std::string id = "Zimbrel2.mp3.File";
  EXPECT_EQ("MPEG audio (Zimbrel 2)", String(id));
  std::vector<uint8_t> flags;
  ASSERT_TRUE(RegistryStore::GetBinary(kRoot, id.c_str(), "EditFlags", &flags));
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00}), flags);
  EXPECT_EQ(exe + ",0", String(id + "\\DefaultIcon"));
  EXPECT_EQ("Open", String(id + "\\shell"));
  EXPECT_EQ("Play with Zimbrel 2", String(id + "\\shell\\Open"));
  EXPECT_EQ("\"" + exe + "\" \"%1\"", String(id + "\\shell\\Open\\Command"));
  EXPECT_EQ("Add to the playlist", String(id + "\\shell\\Add"));
  EXPECT_EQ("\"" + exe + "\" -add \"%1\"", String(id + "\\shell\\Add\\Command"));
  EXPECT_EQ(id, String(".mp3"));
  EXPECT_EQ("(none)", String(".mp3", "Zimbrel2_Old"));

  EXPECT_EQ("registered", Outcome(":zimbrel.files.RegisterFileAssociation(\"ogg\", \"add\")"));
  EXPECT_EQ("ogg File (Zimbrel 2)", String("Zimbrel2.ogg.File"));
  EXPECT_EQ("Add", String("Zimbrel2.ogg.File\\shell"));
  EXPECT_FALSE(RegistryStore::KeyExists(kRoot, "Zimbrel2.ogg.File\\shell\\Open"));

  // The desktop's entry carries the same commands and names.
  const std::string text = ReadFileBytes(entry);
  EXPECT_NE(std::string::npos, text.find("\nExec=" + exe + " %f\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\nExec=" + exe + " -add %f\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\nName=Add to the playlist\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\nMimeType=audio/mpeg;audio/ogg;audio/x-vorbis+ogg;\n")) << text;
}

// An extension that names another program's key before: registering keeps
// that key's default (twice over), removing puts it back, and the store and
// the desktop's default list are byte for byte what they were. The desktop's
// own tool sees the player as the default in between.
TEST_F(FilesScriptObjectTest, AnAssociationOverAnotherProgramsIsTakenBackExactly) {
  ASSERT_TRUE(RegistryStore::SetString(kRoot, "Other.mp3", nullptr, "Other's MP3"));
  ASSERT_TRUE(RegistryStore::SetString(kRoot, ".mp3", nullptr, "Other.mp3"));
  ASSERT_TRUE(RegistryStore::SetString(kRoot, ".mp3", "Content Type", "audio/mpeg"));
  ASSERT_TRUE(RegistryStore::SetNumber(kRoot, ".wav", nullptr, 7));                // a default of another type
  ASSERT_TRUE(RegistryStore::SetString(kRoot, ".ogg", "PerceivedType", "audio"));  // no default at all
  const std::string defaults =
      "[Added Associations]\naudio/x-wav=other.desktop;\n\n[Default Applications]\naudio/mpeg=other.desktop;\n";
  testsupport::WriteFileBytes(mimeapps, defaults);
  const std::string store = ReadFileBytes(RegistryStore::FilePath());

  for (const char* extension : {"mp3", "wav", "ogg"})
    EXPECT_EQ("registered", Outcome(":zimbrel.files.RegisterFileAssociation(\"" + std::string(extension) + "\")"));
  EXPECT_EQ("registered", Outcome(":zimbrel.files.RegisterFileAssociation(\"mp3\")"));
  EXPECT_EQ("Other.mp3", String(".mp3", "Zimbrel2_Old"));
  uint32_t number = 0;
  EXPECT_TRUE(RegistryStore::GetNumber(kRoot, ".wav", "Zimbrel2_Old", &number));
  EXPECT_EQ(7u, number);
  EXPECT_EQ("(none)", String(".ogg", "Zimbrel2_Old"));
  EXPECT_EQ("zimbrel2.desktop", XdgDefault("audio/mpeg"));
  EXPECT_EQ("zimbrel2.desktop", XdgDefault("audio/x-wav"));
  EXPECT_EQ("zimbrel2.desktop", XdgDefault("audio/x-vorbis+ogg"));
  EXPECT_NE(std::string::npos, ReadFileBytes(mimeapps).find("audio/mpeg=zimbrel2.desktop;other.desktop;"));

  for (const char* extension : {"ogg", "mp3", "wav"})
    EXPECT_EQ("unregistered", Outcome(":zimbrel.files.UnregisterFileAssociation(\"" + std::string(extension) + "\")"));
  EXPECT_EQ(store, ReadFileBytes(RegistryStore::FilePath()));
  EXPECT_EQ(defaults, ReadFileBytes(mimeapps));
  struct stat st;
  EXPECT_NE(0, stat(entry.c_str(), &st)) << "the desktop entry goes with the last association";
}

// Two extensions of one MIME type: the type stays the player's until the
// last of them goes, and a desktop list the player made goes with it.
TEST_F(FilesScriptObjectTest, TheDesktopsDefaultsFollowEveryExtensionHeld) {
  EXPECT_EQ("", XdgDefault("audio/mpeg"));
  EXPECT_EQ("registered", Outcome(":zimbrel.files.RegisterFileAssociation(\"mp3\")"));
  EXPECT_EQ("registered", Outcome(":zimbrel.files.RegisterFileAssociation(\"mpga\")"));
  EXPECT_EQ("registered", Outcome(":zimbrel.files.RegisterFileAssociation(\"xyz\")"));  // no MIME type known
  EXPECT_EQ("zimbrel2.desktop", XdgDefault("audio/mpeg"));
  EXPECT_EQ("unregistered", Outcome(":zimbrel.files.UnregisterFileAssociation(\"mp3\")"));
  EXPECT_EQ("zimbrel2.desktop", XdgDefault("audio/mpeg"));
  EXPECT_NE(std::string::npos, ReadFileBytes(entry).find("MimeType=audio/mpeg;\n"));
  EXPECT_EQ("unregistered", Outcome(":zimbrel.files.UnregisterFileAssociation(\"mpga\")"));
  EXPECT_EQ("", XdgDefault("audio/mpeg"));
  struct stat st;
  EXPECT_NE(0, stat(mimeapps.c_str(), &st)) << ReadFileBytes(mimeapps);
  EXPECT_EQ(0, stat(entry.c_str(), &st)) << "xyz is still held";
  EXPECT_EQ("unregistered", Outcome(":zimbrel.files.UnregisterFileAssociation(\"xyz\")"));
  EXPECT_NE(0, stat(entry.c_str(), &st));
}

// The program's path is checked before anything is written: without one, or
// with one no desktop entry could hold, nothing is registered.
TEST_F(FilesScriptObjectTest, AnExecutablePathThatCannotBeExportedRegistersNothing) {
  const std::string store = ReadFileBytes(RegistryStore::FilePath());
  const struct {
    std::string path;
    int answer;
  } cases[] = {{"", kErrNotInitialized}, {"/opt/zimbrel\n2", kErrInvalidParameter}};
  for (const auto& c : cases) {
    ASSERT_EQ(kOk, files->SetExecutablePath(Wide(c.path)));
    EXPECT_EQ(c.answer, files->SetAssociation(Wide("mp3"), kFileVerbOpen, Wide(""))) << c.path;
  }
  EXPECT_EQ(store, ReadFileBytes(RegistryStore::FilePath()));
  // A path with blanks and a dollar is quoted by the entry format's rules.
  ASSERT_EQ(kOk, files->SetExecutablePath(Wide("/opt/my player/$zb")));
  ASSERT_EQ(kOk, files->SetAssociation(Wide("mp3"), kFileVerbOpen | kFileVerbAdd, Wide("")));
  EXPECT_NE(std::string::npos, ReadFileBytes(entry).find("\nExec=\"/opt/my player/\\\\$zb\" %f\n"))
      << ReadFileBytes(entry);
  EXPECT_EQ("\"/opt/my player/$zb\" \"%1\"", String("Zimbrel2.mp3.File\\shell\\Open\\Command"));
  EXPECT_EQ(kOk, files->SetAssociation(Wide("mp3"), 0, Wide("")));
}

}  // namespace
