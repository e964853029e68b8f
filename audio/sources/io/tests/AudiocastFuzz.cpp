// Fuzz target: arbitrary bytes as one datagram of the audiocast channel. Every field found is an
// "x-audiocast-" name of one LF-ended line, with no line end inside, no blank at the name's end and
// none at the value's start; a line without ':' gives none.
#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/sources/io/AudiocastChannel.h"
#include "framework/foundation/PathUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) lines += bytes[i] == '\n';
  size_t fields = 0;
  ForEachAudiocastField(bytes, size, [&](const std::string& name, const std::string& value) {
    ++fields;
    if (name.size() < 12 || CompareText(name.c_str(), "x-audiocast-", false, 12) != 0) __builtin_trap();
    if (name.find('\n') != std::string::npos || value.find('\n') != std::string::npos) __builtin_trap();
    if (name.find(':') != std::string::npos) __builtin_trap();
    if (name.back() == ' ' || name.back() == '\t') __builtin_trap();
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t')) __builtin_trap();
  });
  if (fields > lines) __builtin_trap();
  return 0;
}
