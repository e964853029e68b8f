// Fuzz target: arbitrary bytes opened as a DAF package and as a zip through a
// memory file, every entry described and read. Built into archive_tests, which
// drives it with seeded mutations; a libFuzzer build links it alone.
#include <cstddef>
#include <cstdint>

#include "framework/foundation/TFile.h"
#include "ioworks/archives/DafArchive.h"
#include "ioworks/archives/ZipArchive.h"

namespace {

void ReadEverything(IArchive& archive, const TFile& file) {
  archive.AddRef();
  if (archive.OpenFile(file)) {
    for (int i = 0; i < archive.GetEntryCount(); ++i) {
      ArchiveEntryInfo info;
      if (archive.GetEntryInfoAt(i, info)) archive.GetEntryInfo(info.name.Chars(), info);
      void* buffer = nullptr;
      archive.ReadEntryAt(i, &buffer);
      archive.FreeBuffer(buffer);
    }
  }
  archive.Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TFile file;
  if (!file.OpenMemory(const_cast<uint8_t*>(data), size, false, nullptr, nullptr)) return 0;
  ReadEverything(*new DafArchive, file);
  ReadEverything(*new ZipArchive, file);
  return 0;
}
