// What the build's tools share: reading a whole input file, and the failure line on standard error
// that names the tool, with the exit code it ends with.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

// The bytes of the file at path; false when it cannot be opened or read.
inline bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// "<tool>: <message>" on standard error; code.
inline int ToolFail(const char* tool, int code, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
  return code;
}
