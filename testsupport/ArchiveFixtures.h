// Package fixtures of the tests and benchmarks that read packages, made at run time: zip
// files through minizip's own writer, DAF packages through zb2_dafpack, and
// deterministic entry contents.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"
#include "zb_test_paths.h"

namespace archivefixtures {

struct FixtureEntry {
  std::string name;
  std::string data;
  bool compressed;  // zip: deflated; DAF: zlib
};

// Deterministic bytes: mostly words (so deflate gains), some noise.
inline std::string MakeContent(uint32_t seed, size_t size) {
  static const char* const kWords[] = {"skin ", "button ", "slider ", "volume ", "playlist ", "\n"};
  std::string out;
  out.reserve(size);
  uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x = x * 1664525u + 1013904223u;
    if ((x >> 28) == 0) {
      out.push_back(static_cast<char>(x >> 16));
    } else {
      out += kWords[(x >> 20) % 6];
    }
  }
  out.resize(size);
  return out;
}

// A zip of the entries (plus any folder records, names ending in "/").
inline bool WriteZip(const std::string& path, const std::vector<FixtureEntry>& entries,
                     const std::vector<std::string>& folders = {}) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const std::string& folder : folders) {
    zip_fileinfo info{};
    ok = ok && zipOpenNewFileInZip64(zip, folder.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  }
  for (const FixtureEntry& e : entries) {
    zip_fileinfo info{};
    ok = ok &&
         zipOpenNewFileInZip64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                               e.compressed ? Z_DEFLATED : 0, e.compressed ? 6 : 0, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

#ifdef ZB_DAFPACK_EXE
// Runs zb2_dafpack over entries written as files in scratch; true on exit 0.
// layout 1 or 2; append adds the package to the end of path. Names starting
// with "#" are number entries (layout 2).
inline bool PackDaf(const std::string& path, int layout, bool append, const std::vector<FixtureEntry>& entries,
                    const std::string& scratch) {
  std::string command = std::string("'") + ZB_DAFPACK_EXE + "' --layout " + std::to_string(layout) +
                        (append ? " --append" : "") + " '" + path + "'";
  int n = 0;
  for (const FixtureEntry& e : entries) {
    std::string file = scratch + "/entry" + std::to_string(n++);
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    std::fwrite(e.data.data(), 1, e.data.size(), f);
    std::fclose(f);
    command += std::string(e.compressed ? " --zlib" : "") + " '" + e.name + "=" + file + "'";
  }
  return std::system(command.c_str()) == 0;
}
#endif

// A read-only memory file over bytes (which must outlive it).
inline bool OpenMemoryFile(TFile& file, const std::string& bytes) {
  return file.OpenMemory(const_cast<char*>(bytes.data()), bytes.size(), false, W(u"memory"), nullptr);
}

}  // namespace archivefixtures
