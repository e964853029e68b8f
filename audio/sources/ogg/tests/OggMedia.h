// Test media of the Ogg Vorbis decoder: files made by sox and oggenc into a
// private temporary folder at test time, chained files made by joining two
// of them, and the reference decoding by oggdec.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

const std::string& OggMediaDir();
int OggRun(const std::string& command);
// sox makes <seconds> of a chord with a sweep at rate and channels; oggenc
// encodes it with its further arguments (comments, bit rate management).
// The path ("" on failure); made once per name.
std::string OggMakeFile(const std::string& name, int rate, int channels, double seconds,
                        const std::string& oggencArguments = "");
// The links one after the other in one file (a chained stream).
std::string OggChain(const std::string& name, const std::vector<std::string>& links);
std::vector<uint8_t> OggReadFile(const std::string& path);
void OggWriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// oggdec -R: 16-bit signed little-endian samples, every link in turn.
std::vector<uint8_t> OggReferenceDecode(const std::string& path);
