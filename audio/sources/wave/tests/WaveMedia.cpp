/*
 * Makes the wave files the tests feed to the decoder and the reference data they compare with. One
 * path has sox synthesise a file, then either decodes it again with sox or cuts its chunks out of
 * the bytes read back. The other assembles a RIFF image in memory from fields and chunk bodies the
 * caller chooses, without checking that they agree. Failures come back as empty strings or
 * vectors, so a test has to check sizes before it compares contents.
 */
#include "audio/sources/wave/tests/WaveMedia.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testsupport/TestSupport.h"

const std::string& WaveMediaDir() {
  static const testsupport::ScopedTempDir dir;
  return dir.dir;
}

int WaveRun(const std::string& command) { return std::system(command.c_str()); }

std::string WaveMakeFile(const std::string& name, int rate, int channels, const std::string& encoding, double seconds) {
  const std::string path = WaveMediaDir() + "/" + name + ".wav";
  std::error_code ec;
  // The name alone is the key: a second call with the same name but another rate, encoding or
  // length gets the first file back.
  if (std::filesystem::exists(path, ec)) return path;
  const std::string length = std::to_string(seconds);
  // -D turns off sox's dither, whose noise would otherwise end up in the samples.
  const std::string command = "sox -D -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " +
                              encoding + " '" + path + "' synth " + length + " sine 300-3000 sine 440 gain -3" +
                              " 2>/dev/null";
  return WaveRun(command) == 0 ? path : std::string();
}

std::vector<uint8_t> WaveReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WaveWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> WaveSoxDecode(const std::string& path, int bits) {
  // The bit depth is part of the name, so decodings of one file at 8 and 16 bits do not overwrite
  // each other.
  const std::string raw = path + ".raw" + std::to_string(bits);
  const std::string encoding = bits == 8 ? "unsigned-integer" : "signed-integer";
  if (WaveRun("sox -D '" + path + "' -t raw -e " + encoding + " -b " + std::to_string(bits) + " -L '" + raw +
              "' 2>/dev/null") != 0)
    return {};
  return WaveReadFile(raw);
}

std::vector<int16_t> WaveSoxDecode16(const std::string& path) {
  std::vector<int16_t> samples;
  const std::vector<uint8_t> bytes = WaveSoxDecode(path, 16);
  samples.resize(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

namespace {

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

}  // namespace

WaveChunks WaveReadChunks(const std::vector<uint8_t>& file) {
  WaveChunks chunks;
  // Chunks start after the 12 bytes of RIFF id, size and form type.
  for (size_t p = 12; p + 8 <= file.size();) {
    const uint32_t size = Le32(&file[p + 4]);
    const size_t body = p + 8;
    // A declared size that runs past the file is cut to the bytes present.
    const size_t end = body + size <= file.size() ? body + size : file.size();
    if (std::memcmp(&file[p], "fmt ", 4) == 0) chunks.fmt.assign(file.begin() + long(body), file.begin() + long(end));
    if (std::memcmp(&file[p], "data", 4) == 0) {
      chunks.data.assign(file.begin() + long(body), file.begin() + long(end));
      chunks.dataOffset = body;
    }
    // Bodies are padded to an even length and the size leaves the pad out: a size of 5 moves on by
    // 6.
    p = body + size + (size & 1);
  }
  return chunks;
}

std::vector<uint8_t> WaveBuild(const std::string& form, const std::vector<RawChunk>& chunks) {
  std::vector<uint8_t> inner(form.begin(), form.end());
  for (const RawChunk& c : chunks) {
    inner.insert(inner.end(), c.id.begin(), c.id.end());
    Put32(inner, c.declaredSize >= 0 ? uint32_t(c.declaredSize) : uint32_t(c.body.size()));
    inner.insert(inner.end(), c.body.begin(), c.body.end());
    // The pad follows the real body's length, even when another size is declared.
    if (c.body.size() % 2) inner.push_back(0);
  }
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
  // The RIFF size counts the form type, chunk headers and pads: a lone 16-byte body gives 4 + 8 +
  // 16 = 28.
  Put32(file, uint32_t(inner.size()));
  file.insert(file.end(), inner.begin(), inner.end());
  return file;
}

std::vector<uint8_t> WaveFmt(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t byteRate, uint16_t align,
                             uint16_t bits) {
  std::vector<uint8_t> b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, byteRate);
  Put16(b, align);
  Put16(b, bits);
  return b;
}
