// What the uninstaller's suites share: a fixture installation in a temporary folder (its root, with
// the temporary folder, the registry store and the message-box log of the test pointed inside it),
// the script folder the first phase would make, and texts as the script holds them.
#pragma once

#include <string>
#include <vector>

#include "testsupport/TestSupport.h"
#include "uninstaller/InstallPlaces.h"
#include "uninstaller/ScriptFolder.h"

namespace uninstallertest {

// A fixture installation: <temp>/install is the root (canonical), the program's place in it
// <root>/zb2_uninstaller; <temp>/tmp is the temporary folder, <temp>/registry.txt the store and
// <temp>/boxes.txt the message-box log, for as long as the object lives.
class FixtureInstall {
 public:
  FixtureInstall();
  const std::string& Root() const { return m_root; }
  InstallPlaces Places() const { return InstallPlacesFor(m_root + "/zb2_uninstaller"); }
  std::string Temp() const { return m_temp.dir + "/tmp"; }
  std::string Path(const std::string& relative) const { return m_root + "/" + relative; }
  // Writes a file below the root (its folders made).
  void AddFile(const std::string& relative, const std::string& bytes = "x") const;
  void AddFolder(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // The message boxes shown so far, as the log records them.
  std::string Boxes() const;
  std::string Store() const;
  // Every entry below dir (relative, sorted; folders end in "/"), links not followed.
  static std::vector<std::string> Tree(const std::string& dir);
  // The entries of the temporary folder.
  std::vector<std::string> TempEntries() const { return Tree(Temp()); }
  // "@ROOT@" in text replaced by the root.
  std::string WithRoot(const std::string& text) const;

 private:
  testsupport::ScopedTempDir m_temp;
  std::string m_root;
  testsupport::ScopedEnv m_tmpdir;
  testsupport::ScopedEnv m_store;
  testsupport::ScopedEnv m_boxes;
};

// A log of two packages, "Zimbrel2" (ID "core": one file) and "Orange skin" (ID "skin": a file and
// its folder), with "@ROOT@" for the installation root.
extern const char kTwoPackageLog[];

// The box record the message-box log holds for one box.
std::string BoxRecord(const std::string& caption, const std::string& text);
// UTF-8 text as the script's 16-bit little-endian bytes, after the mark.
std::string ScriptBytes(const std::string& text);
// The first phase's script folder holding bytes, made as WriteScriptFolder makes it.
ScriptFolder MakeScriptFolder(const std::string& bytes);

}  // namespace uninstallertest
