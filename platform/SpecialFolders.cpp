#include "platform/SpecialFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/File.h"
#include "platform/Process.h"

namespace platform {

namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string EnvironmentOrEmpty(const char* name) {
  std::string value;
  return GetEnvironment(name, &value) ? value : std::string();
}

// The value of XDG_DESKTOP_DIR in a user-dirs.dirs file: lines of the form
//   XDG_DESKTOP_DIR="$HOME/Desktop"    or    XDG_DESKTOP_DIR="/an/absolute/path"
// (a quoted value, with \" and \\ escapes, that starts with $HOME or "/"). Empty when absent or malformed.
std::string DesktopFromUserDirs(const std::string& file, const std::string& home) {
  NativeFile in;
  if (!in.Open(file.c_str(), kFileRead, FileCreate::OpenExisting, FileHint::Sequential)) {
    return std::string();
  }
  // The file is a few hundred bytes; 64 KiB bounds what a broken one could make us read.
  std::vector<char> buffer(64 * 1024);
  size_t got = 0;
  if (!in.Read(buffer.data(), buffer.size(), &got)) return std::string();
  std::string text(buffer.data(), got);
  std::string result;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t i = line.find_first_not_of(" \t");
    const std::string kName = "XDG_DESKTOP_DIR";
    if (i == std::string::npos || line.compare(i, kName.size(), kName) != 0) continue;
    i = line.find_first_not_of(" \t", i + kName.size());
    if (i == std::string::npos || line[i] != '=') continue;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line[i] != '"') continue;
    std::string value;
    bool closed = false;
    for (++i; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value += line[i];
      }
    }
    if (!closed) continue;
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    result = WithoutTrailingSlash(value);  // the last valid line wins, as when the shell sources it
  }
  return result;
}

}  // namespace

std::string HomeDir() {
  std::string home = EnvironmentOrEmpty("HOME");
  if (!home.empty()) return WithoutTrailingSlash(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::string();
  }
  return WithoutTrailingSlash(found->pw_dir);
}

namespace {

// An XDG base folder: the variable when it holds an absolute path (a relative one is invalid and
// ignored, as the XDG base directory rules say), else the default below the home folder.
std::string XdgBaseDir(const char* variable, const char* belowHome) {
  std::string value = EnvironmentOrEmpty(variable);
  if (!value.empty() && value[0] == '/') return WithoutTrailingSlash(value);
  std::string home = HomeDir();
  return home.empty() ? std::string() : home + belowHome;
}

}  // namespace

std::string AppDataDir() { return XdgBaseDir("XDG_CONFIG_HOME", "/.config"); }

std::string UserDataDir() { return XdgBaseDir("XDG_DATA_HOME", "/.local/share"); }

std::string ProgramDataDir() {
  const std::string data = UserDataDir();
  const std::string program = ExecutablePath();
  if (data.empty() || program.empty()) return std::string();
  std::string name = program.substr(program.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  return data + "/Team Zimbrel/" + name;
}

std::vector<std::string> DataDirs() {
  std::vector<std::string> dirs;
  const std::string list = EnvironmentOrEmpty("XDG_DATA_DIRS");
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') dirs.push_back(WithoutTrailingSlash(dir));
    start = end + 1;
  }
  if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
  return dirs;
}

std::string TempDir() {
  std::string temp = EnvironmentOrEmpty("TMPDIR");
  return temp.empty() ? std::string("/tmp") : WithoutTrailingSlash(temp);
}

std::string DesktopDir() {
  std::string desktop = EnvironmentOrEmpty("XDG_DESKTOP_DIR");
  if (!desktop.empty()) return WithoutTrailingSlash(desktop);
  std::string home = HomeDir();
  std::string config = AppDataDir();
  if (!config.empty()) {
    desktop = DesktopFromUserDirs(config + "/user-dirs.dirs", home);
    if (!desktop.empty()) return desktop;
  }
  return home.empty() ? std::string() : home + "/Desktop";
}

std::string SystemLibDir() { return "/etc/zimbrel2"; }

}  // namespace platform
