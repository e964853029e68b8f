/*
 * Derives the launcher's folders from its own path by probing the file system, and the lock and
 * socket names from DISPLAY. The framework and its configuration are searched for separately, so
 * they may come from different folders. A search that finds nothing leaves its string empty, and
 * so does a refused instance folder for the socket path.
 */
#include "zb2_stub_exe/LauncherPaths.h"

#include "platform/File.h"
#include "platform/NamedMutex.h"
#include "platform/Process.h"

namespace {

bool Exists(const std::string& path) { return platform::PathKind(path.c_str()) != platform::kPathMissing; }

TString<unsigned short> Wide(const std::string& s) {
  TString<unsigned short> w;
  w.AssignA(s.data(), static_cast<int>(s.size()));
  return w;
}

// The folder that holds name: folder/orvane when that has it, else folder itself when it has it.
std::string FolderHolding(const std::string& folder, const char* name) {
  if (Exists(folder + "/orvane/" + name)) return folder + "/orvane";
  if (Exists(folder + "/" + name)) return folder;
  return std::string();
}

}  // namespace

LauncherPaths LauncherPathsFor(const std::string& ownPath) {
  LauncherPaths paths;
  paths.ownPath = Wide(ownPath);
  // A program directly under the root gives an empty folder, so the probes still start with a
  // slash; an empty own path gives ".".
  size_t slash = ownPath.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? std::string(".") : ownPath.substr(0, slash);
  paths.executableFolder = Wide(folder);
  paths.frameworkHint = Wide(FolderHolding(folder, "qor.so"));
  paths.configFolder = Wide(FolderHolding(folder, "qorlib.conf"));
  return paths;
}

LauncherPaths FindLauncherPaths() { return LauncherPathsFor(platform::ExecutablePath()); }

std::string DisplayKey(const std::string& display, bool hasDisplay) {
  if (!hasDisplay || display.empty()) return "none";
  std::string name = display;
  size_t colon = name.rfind(':');
  // Searching from the last colon keeps the dots of a host name: "a.b:1.0" is cut to "a.b:1", and
  // without a colon nothing is cut.
  size_t dot = name.find('.', colon == std::string::npos ? 0 : colon);
  if (colon != std::string::npos && dot != std::string::npos) name.resize(dot);
  static const char kHex[] = "0123456789ABCDEF";
  std::string key;
  for (unsigned char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '_' || c == '-';
    if (plain) {
      key += static_cast<char>(c);
    } else {
      // The percent sign is itself escaped, as %25, so a literal "%3A0" cannot meet ":0".
      key += '%';
      key += kHex[c >> 4];
      key += kHex[c & 15];
    }
  }
  return key;
}

InstancePlace FindInstancePlace() {
  InstancePlace place;
  std::string display;
  bool hasDisplay = platform::GetEnvironment("DISPLAY", &display);
  place.folder = platform::InstanceDirectory();
  place.lockName = "instance-" + DisplayKey(display, hasDisplay);
  if (!place.folder.empty()) place.socketPath = place.folder + "/" + place.lockName + ".socket";
  return place;
}
