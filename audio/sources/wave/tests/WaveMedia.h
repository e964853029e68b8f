// Test media of the wave decoder: wave files made by sox into a private
// temporary folder at test time, sox's own decoding of them, their data
// chunks as the file holds them, and hand-made files for the faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The folder every file lies in (made once, removed at exit).
const std::string& WaveMediaDir();
// Runs a shell command line; its exit status.
int WaveRun(const std::string& command);
// sox -n -r <rate> -c <channels> <encoding> <name>.wav synth <seconds> of a
// chord with a sweep; the path ("" on failure). Made once per name.
std::string WaveMakeFile(const std::string& name, int rate, int channels, const std::string& encoding,
                         double seconds = 0.7);
std::vector<uint8_t> WaveReadFile(const std::string& path);
void WaveWriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// sox's decoding of the file to little-endian samples of the bits given
// (unsigned for 8, else signed), without dither.
std::vector<uint8_t> WaveSoxDecode(const std::string& path, int bits);
// The same at 16 bits, as samples.
std::vector<int16_t> WaveSoxDecode16(const std::string& path);

// The "fmt " body and the data chunk of a wave file (empty when missing).
struct WaveChunks {
  std::vector<uint8_t> fmt;
  std::vector<uint8_t> data;
  size_t dataOffset = 0;
};
WaveChunks WaveReadChunks(const std::vector<uint8_t>& file);

// A RIFF file of the form type with the chunks given as (id, body) pairs, each
// declared with its own size unless a size is given.
struct RawChunk {
  std::string id;
  std::vector<uint8_t> body;
  int64_t declaredSize = -1;
};
std::vector<uint8_t> WaveBuild(const std::string& form, const std::vector<RawChunk>& chunks);
// A 16-byte "fmt " body of the fields given.
std::vector<uint8_t> WaveFmt(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t byteRate, uint16_t align,
                             uint16_t bits);
