/*
 * Derives the plug-in and settings paths from the program's own path and its data folder, by
 * string work alone.
 */
#include "visual/VisualFolders.h"

#include "platform/Process.h"
#include "platform/SpecialFolders.h"

namespace visual {

std::string InstalledVisFolder() {
  const std::string program = platform::ExecutablePath();
  // /opt/app/player gives /opt/app/vis; a path without a slash gives an empty string.
  const size_t slash = program.find_last_of('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash) + "/vis";
}

std::string UserVisFolder() {
  const std::string folder = platform::ProgramDataDir();
  return folder.empty() ? folder : folder + "/vis";
}

std::string VisSettingsFile() {
  const std::string folder = platform::ProgramDataDir();
  return folder.empty() ? folder : folder + "/vis.ini";
}

}  // namespace visual
