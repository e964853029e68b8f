// Test media for the MPEG core: signals made by sox and encoded by lame (or
// twolame) into a private temporary folder at test time, the reference
// decoding by libmpg123 (16-bit or float output, no resampling), and our own
// decoding of a whole file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/sources/mp3/MpegFastPath.h"

// The sample form a decoding is asked for.
enum class PcmOutput { k16Bit, kFloat };

// Decoded samples, interleaved, as floats of full scale 1.0 (16-bit samples
// divided by 32768).
struct DecodedAudio {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved
  int frames = 0;              // frames decoded
  int failures = 0;            // frames answered with an error
};

// Every level of the fast-path chain this processor runs, the plain twin
// first.
std::vector<MpegFastPath> Mp3TestLevels();

// The folder every fixture lies in (made once, removed at exit).
const std::string& Mp3FixtureDir();
// Runs a shell command line; answers its exit status.
int Mp3Run(const std::string& command);
// sox -n -r <rate> -c <channels> <name>.wav synth <the test signal>, then
// `encoder` (a full command prefix such as "lame --quiet -b 128") <wav> <mp3>.
// Answers the mp3 path ("" on failure). Files are made once per name.
std::string Mp3MakeFile(const std::string& name, int rate, int channels, const std::string& encoder,
                        double seconds = 2.4);
std::vector<uint8_t> Mp3ReadFile(const std::string& path);

// The reference: libmpg123's decoding of the file in the given form, without
// gapless trimming.
DecodedAudio Mp3ReferenceDecode(const std::string& path, PcmOutput output = PcmOutput::kFloat);
// Our decoding: every frame found in the bytes through MpegDecoder, a Xing or
// Info frame at the start skipped (as the reference does).
DecodedAudio Mp3OwnDecode(const std::vector<uint8_t>& bytes, MpegFastPath variant,
                          PcmOutput output = PcmOutput::kFloat);
// The bytes as a file of the fixture folder; its path.
std::string Mp3WriteFixture(const std::string& name, const std::vector<uint8_t>& bytes);

// How far our decoding lies from the reference's: the lag (in sample frames,
// ours relative to the reference) that best aligns them near the start, and
// over the aligned stretch the RMS and the largest sample difference.
struct Mp3Difference {
  long lag = 0;
  long compared = 0;  // sample frames compared
  double rms = 0;
  double worst = 0;
};
Mp3Difference Mp3Compare(const DecodedAudio& ref, const DecodedAudio& own);
// The same at a given lag (for streams too short to align).
Mp3Difference Mp3CompareAt(const DecodedAudio& ref, const DecodedAudio& own, long lag);
