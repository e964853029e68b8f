// The two forms of text the uninstaller moves between: the framework's 16-bit text (the log, the
// script, the script engine) and the platform layer's 8-bit UTF-8 (paths, boxes, the command line).
#pragma once

#include <string>

#include "framework/foundation/TString.h"

inline std::string Utf8(const TString<unsigned short>& text) {
  TString<char> narrow(text);
  return std::string(narrow.Chars(), static_cast<size_t>(narrow.Length()));
}

inline TString<unsigned short> Wide(const std::string& text) {
  TString<unsigned short> wide;
  wide.AssignA(text.c_str(), static_cast<int>(text.size()));
  return wide;
}
