/*
 * Copies the path and replaces each backslash; the caller's string stays unchanged.
 */
#include "platform/NativePath.h"

namespace platform {

std::string NativePath(const char* path) {
  if (path == nullptr) return std::string();
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

}  // namespace platform
