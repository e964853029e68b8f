/*
 * Builds the throwaway installation the uninstaller's suites work on and the expected texts they
 * compare against. The constructor points three environment variables into one temporary folder,
 * and the other methods then write, look up or list files below it. A test usually expands the
 * root mark in a log or script text with WithRoot, and passes the latter through ScriptBytes to
 * compare it with the file's bytes.
 */
#include "uninstaller/tests/UninstallerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/MessageBoxLog.h"
#include "platform/Process.h"

namespace uninstallertest {

namespace fs = std::filesystem;

const char kTwoPackageLog[] =
    "<UninstallLog><packages>"
    "<package ID=\"core\" name=\"Zimbrel2\"><file path=\"@ROOT@/zimbrel2\"/></package>"
    "<package ID=\"skin\" name=\"Orange skin\"><file path=\"@ROOT@/skins/orange.zip\"/>"
    "<dir path=\"@ROOT@/skins\"/></package>"
    "</packages><files/></UninstallLog>";

FixtureInstall::FixtureInstall()
    : m_tmpdir("TMPDIR", (m_temp.dir + "/tmp").c_str()),
      m_store("ZB2_REGISTRY_FILE", (m_temp.dir + "/registry.txt").c_str()),
      m_boxes("ZB2_MESSAGEBOX_LOG", (m_temp.dir + "/boxes.txt").c_str()) {
  fs::create_directories(m_temp.dir + "/install");
  fs::create_directories(m_temp.dir + "/tmp");
  m_root = platform::RealPath((m_temp.dir + "/install").c_str());
}

void FixtureInstall::AddFile(const std::string& relative, const std::string& bytes) const {
  const fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  testsupport::WriteFileBytes(path.string(), bytes);
}

void FixtureInstall::AddFolder(const std::string& relative) const { fs::create_directories(Path(relative)); }

bool FixtureInstall::Exists(const std::string& relative) const {
  std::error_code error;
  // The link itself is looked at, so a dangling link counts as existing; so does a status that
  // fails for a reason other than absence.
  return fs::symlink_status(Path(relative), error).type() != fs::file_type::not_found;
}

std::string FixtureInstall::Boxes() const { return testsupport::ReadFileBytes(m_temp.dir + "/boxes.txt"); }

std::string FixtureInstall::Store() const { return testsupport::ReadFileBytes(m_temp.dir + "/registry.txt"); }

std::vector<std::string> FixtureInstall::Tree(const std::string& dir) {
  std::vector<std::string> entries;
  std::error_code error;
  // An error ends the walk quietly: a missing folder gives an empty list.
  for (fs::recursive_directory_iterator i(dir, error), end; !error && i != end; i.increment(error)) {
    std::string name = i->path().lexically_relative(dir).string();
    // is_directory follows links, so a link to a folder needs the second test to stay without the
    // slash.
    if (i->is_directory() && !i->is_symlink()) name += "/";
    entries.push_back(name);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string FixtureInstall::WithRoot(const std::string& text) const {
  std::string out = text;
  // The search resumes behind the inserted root, so a root that itself contained the mark could
  // not loop forever.
  for (size_t at = out.find("@ROOT@"); at != std::string::npos; at = out.find("@ROOT@", at + m_root.size()))
    out.replace(at, 6, m_root);
  return out;
}

std::string BoxRecord(const std::string& caption, const std::string& text) {
  return platform::MessageBoxRecord(caption, text);
}

std::string ScriptBytes(const std::string& text) {
  TString<unsigned short> wide;
  wide.AssignA(text.c_str(), static_cast<int>(text.size()));
  std::string bytes = "\xFF\xFE";
  for (int i = 0; i < wide.Length(); ++i) {
    // Low byte first: "d" (0x0064) becomes 64 00.
    bytes.push_back(static_cast<char>(wide[i] & 0xFF));
    bytes.push_back(static_cast<char>(wide[i] >> 8));
  }
  return bytes;
}

ScriptFolder MakeScriptFolder(const std::string& bytes) {
  ScriptFolder folder;
  std::string why;
  // A failure is reported but does not stop the test; the folder is returned as the call left it.
  EXPECT_TRUE(WriteScriptFolder(bytes, &folder, &why)) << why;
  return folder;
}

}  // namespace uninstallertest
