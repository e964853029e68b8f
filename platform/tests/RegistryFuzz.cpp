// Fuzz target: arbitrary bytes as the registry store's file. Reading never
// fails, and what is written from what was read reads back as the same records
// and unreadable lines and writes the same text again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/RegistryFormat.h"

namespace {

using platform::registry_file::Record;
using platform::registry_file::Store;

bool Same(const Record& a, const Record& b) {
  return a.hive == b.hive && a.key == b.key && a.name == b.name && a.kind == b.kind && a.data == b.data &&
         a.number == b.number;
}

bool Same(const Store& a, const Store& b) {
  if (a.records.size() != b.records.size() || a.unreadable != b.unreadable) return false;
  for (size_t i = 0; i < a.records.size(); ++i)
    if (!Same(a.records[i], b.records[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::registry_file;
  const Store read = ParseStore(std::string(reinterpret_cast<const char*>(data), size));
  const std::string written = FormatStore(read);
  const Store again = ParseStore(written);
  if (!Same(read, again) || FormatStore(again) != written) __builtin_trap();
  return 0;
}
