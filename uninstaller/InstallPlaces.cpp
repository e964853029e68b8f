/*
 * Derives the uninstall's places from the program's path and cuts paths down to their part below
 * the root; an empty text stands for "no root" and "refused".
 */
#include "uninstaller/InstallPlaces.h"

#include "platform/Process.h"
#include "uninstaller/UninstallerTexts.h"

InstallPlaces InstallPlacesFor(const std::string& programPath) {
  InstallPlaces places;
  places.program = programPath;
  const size_t slash = programPath.find_last_of('/');
  if (slash == std::string::npos) return places;
  // For "/tool" the slash is at 0, and one character is kept so that the folder is "/" and not
  // empty.
  places.root = platform::RealPath(programPath.substr(0, slash == 0 ? 1 : slash).c_str());
  if (places.root.empty() || places.root == "/") {
    // Everything lies below "/": such a root would limit nothing.
    places.root.clear();
    return places;
  }
  places.log = places.root + "/" + kLogName;
  places.workingCopy = places.root + "/" + kWorkingCopyName;
  return places;
}

std::string PathBelowRoot(const std::string& root, const std::string& path) {
  std::string plain = path;
  for (char& c : plain)
    if (c == '\\') c = '/';
  if (root.empty() || plain.size() <= root.size() + 1 || plain.compare(0, root.size(), root) != 0 ||
      plain[root.size()] != '/')
    return std::string();
  const std::string relative = plain.substr(root.size() + 1);
  // The bound includes the length itself, so "a/" yields a second, empty part at 2 and is refused.
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::string();
    start = end + 1;
  }
  return relative;
}
