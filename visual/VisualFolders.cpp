#include "visual/VisualFolders.h"

#include "platform/Process.h"
#include "platform/SpecialFolders.h"

namespace visual {

namespace {

std::string ProgramDataFolder() {
  const std::string data = platform::UserDataDir();
  const std::string program = platform::ExecutablePath();
  if (data.empty() || program.empty()) return std::string();
  std::string name = program.substr(program.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  return data + "/Team Zimbrel/" + name;
}

}  // namespace

std::string InstalledVisFolder() {
  const std::string program = platform::ExecutablePath();
  const size_t slash = program.find_last_of('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash) + "/vis";
}

std::string UserVisFolder() {
  const std::string folder = ProgramDataFolder();
  return folder.empty() ? folder : folder + "/vis";
}

std::string VisSettingsFile() {
  const std::string folder = ProgramDataFolder();
  return folder.empty() ? folder : folder + "/vis.ini";
}

}  // namespace visual
