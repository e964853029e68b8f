/*
 * Finds the framework library and the configuration folders, and answers them as 16-bit text.
 * GetSharedPath tries its sources in a fixed order and returns at the first that answers;
 * GetSharedDirectory builds on it, and the remaining functions convert what the platform layer
 * reports.
 */
#include "framework/foundation/SharedPath.h"

#include <string>

#include "framework/foundation/PathUtils.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"

namespace {
TString<unsigned short> Wide(const std::string& s) {
  TString<unsigned short> w;
  w.AssignA(s.c_str(), static_cast<int>(s.size()));
  return w;
}
}  // namespace

TString<unsigned short> GetSharedPath(const unsigned short* hintDirectory) {
  TString<char> env;
  if (ReadEnvironmentVariable("QOR_SHARED_PATH", env)) return TString<unsigned short>(env);
  // Only this candidate is checked for existence; a path from the environment or the registry is
  // returned as it is.
  if (hintDirectory && *hintDirectory) {
    TString<unsigned short> name;
    name.AssignA(kFrameworkLibraryName);
    TString<unsigned short> candidate = MakePath(hintDirectory, name.Chars());
    if (FileExists(candidate.Chars())) return candidate;
  }
  std::string value;
  // The presence of the user's key alone decides which hive is read. If the key exists without a
  // "sharedpath" value, the classes root is not tried and the result is empty.
  if (platform::RegistryStore::KeyExists(platform::Hive::CurrentUser, "Software\\QOR")) {
    if (platform::RegistryStore::GetString(platform::Hive::CurrentUser, "Software\\QOR", "sharedpath", &value))
      return Wide(value);
  } else if (platform::RegistryStore::GetString(platform::Hive::ClassesRoot, "QOR", "sharedpath", &value)) {
    return Wide(value);
  }
  return TString<unsigned short>();
}

TString<unsigned short> GetSharedDirectory() { return ExtractDirectory(GetSharedPath(nullptr).Chars()); }

TString<unsigned short> GetSystemDirectoryPath() { return Wide(platform::SystemLibDir()); }

TString<unsigned short> GetAppDataPath() { return Wide(platform::AppDataDir()); }
