/*
 * Runs command-line audio tools through the shell and hands their results on as file paths or as
 * whole files in memory. Everything lands in one folder shared by the process, so a name stands
 * for one file there. A tool that fails yields an empty path or an empty vector.
 */
#include "audio/sources/ogg/tests/OggMedia.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testsupport/TestSupport.h"

const std::string& OggMediaDir() {
  static const testsupport::ScopedTempDir dir;
  return dir.dir;
}

int OggRun(const std::string& command) { return std::system(command.c_str()); }

std::string OggMakeFile(const std::string& name, int rate, int channels, double seconds,
                        const std::string& oggencArguments) {
  const std::string base = OggMediaDir() + "/" + name;
  const std::string ogg = base + ".ogg";
  std::error_code ec;
  // The name alone is the key: a repeat call with another rate, length or arguments still gets the
  // first file.
  if (std::filesystem::exists(ogg, ec)) return ogg;
  const std::string sox = "sox -D -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 '" +
                          base + ".wav' synth " + std::to_string(seconds) +
                          " sine 200-2500 sine 330 sine 440 gain -4 2>/dev/null";
  if (OggRun(sox) != 0) return "";
  // A serial number of the file's own (oggenc's own choice repeats within a
  // second), so files joined into a chain keep their links apart.
  uint32_t serial = 2166136261u;
  // FNV-1a, whose unsigned product wraps; the mask below clears the top bit, so "a" hashes to
  // 0xE40C292C and gives serial 1678518572.
  for (char c : name) serial = (serial ^ uint8_t(c)) * 16777619u;
  const std::string command = "oggenc -Q -s " + std::to_string(serial & 0x7FFFFFFF) + " " + oggencArguments + " -o '" +
                              ogg + "' '" + base + ".wav' 2>/dev/null";
  if (OggRun(command) != 0) return "";
  return ogg;
}

std::string OggChain(const std::string& name, const std::vector<std::string>& links) {
  const std::string path = OggMediaDir() + "/" + name + ".ogg";
  std::vector<uint8_t> all;
  for (const std::string& link : links) {
    const std::vector<uint8_t> bytes = OggReadFile(link);
    // Ogg chaining is plain concatenation, so the order of links is the playing order.
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  OggWriteFile(path, all);
  return path;
}

std::vector<uint8_t> OggReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void OggWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are flushed before a
  // later command opens the file.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> OggReferenceDecode(const std::string& path) {
  const std::string raw = path + ".raw";
  if (OggRun("oggdec -Q -R -o '" + raw + "' '" + path + "' 2>/dev/null") != 0) return {};
  return OggReadFile(raw);
}
