/*
 * Makes MP3 and other encoded test files with command-line tools, decodes them with both libmpg123
 * and the project's own decoder, and measures how far the two results differ. Both decoders fill
 * the same structure with interleaved float samples, 16-bit output being scaled to the same range,
 * so the comparison needs no knowledge of the format decoded to. Neither side trims encoder delay
 * or padding; the comparison instead shifts one decoding against the other by a lag, searched for
 * or given by the caller. Generated and written files share one temporary folder.
 */
#include "Mp3Fixtures.h"

#include <mpg123.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "audio/sources/mp3/MpegDecoder.h"
#include "audio/sources/mp3/MpegFrameHeader.h"
#include "audio/sources/mp3/XingHeader.h"
#include "testsupport/TestSupport.h"

std::vector<MpegFastPath> Mp3TestLevels() {
  std::vector<MpegFastPath> levels;
  for (MpegFastPath level : {MpegFastPath::Plain, MpegFastPath::Sse, MpegFastPath::Avx2})
    if (MpegFastPathRuns(level)) levels.push_back(level);
  return levels;
}

// The folder is made on the first call and kept until the process exits, so files made by one test
// can be reused by later ones.
const std::string& Mp3FixtureDir() {
  static const testsupport::ScopedTempDir dir;
  return dir.dir;
}

// The string goes through the shell, so callers quote paths themselves; 0 means success.
int Mp3Run(const std::string& command) { return std::system(command.c_str()); }

// The name alone decides reuse: a second call with the same name returns the first file, even if
// the rate, channels, encoder or length differ. An empty string means that a tool failed.
std::string Mp3MakeFile(const std::string& name, int rate, int channels, const std::string& encoder, double seconds) {
  std::string dir = Mp3FixtureDir();
  std::string wav = dir + "/" + name + ".wav";
  std::string mp3 = dir + "/" + name + ".mp3";
  std::error_code ec;
  if (std::filesystem::exists(mp3, ec)) return mp3;
  // Plucked strings (attacks every 0.4 s, so encoders switch to short
  // blocks) mixed with two sine sweeps, different per channel.
  int repeats = static_cast<int>(seconds / 0.4 + 0.5) - 1;
  // The signal sounds once before any repeat, so 30 s is 75 passes and 74 repeats. Below 0.2 s the
  // rounding gives -1, raised here to 0 for a single 0.4 s pass.
  if (repeats < 0) repeats = 0;
  std::string signal = channels == 1 ? " synth 0.4 pluck 220 synth 0.4 sine mix 300-4000"
                                     : " synth 0.4 pluck 220 pluck 233 synth 0.4 sine mix 300-4000 sine mix 500-2500";
  std::string sox = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 '" + wav + "'" +
                    signal + " repeat " + std::to_string(repeats) + " gain -6 2>/dev/null";
  if (Mp3Run(sox) != 0) return "";
  if (Mp3Run(encoder + " '" + wav + "' '" + mp3 + "' >/dev/null 2>&1") != 0) return "";
  return mp3;
}

std::vector<uint8_t> Mp3ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

DecodedAudio Mp3ReferenceDecode(const std::string& path, PcmOutput output) {
  DecodedAudio audio;
#if MPG123_API_VERSION < 46
  mpg123_init();
#endif
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (mh == nullptr) return audio;
  const bool isFloat = output == PcmOutput::kFloat;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | (isFloat ? MPG123_FORCE_FLOAT : 0), 0);
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  // Clearing the formats and then allowing one encoding at every rate lets the loop below read the
  // buffer as a single sample type, while rate and channels still follow the file.
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, isFloat ? MPG123_ENC_FLOAT_32 : MPG123_ENC_SIGNED_16);
  if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
    std::vector<unsigned char> buf(1 << 16);
    for (;;) {
      size_t done = 0;
      int rc = mpg123_read(mh, buf.data(), buf.size(), &done);
      if (rc == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(mh, &rate, &channels, &encoding);
        audio.rate = static_cast<int>(rate);
        audio.channels = channels;
      }
      // Samples are stored before the result code is tested, so data delivered along with the
      // final code is kept.
      if (isFloat) {
        const float* f = reinterpret_cast<const float*>(buf.data());
        audio.samples.insert(audio.samples.end(), f, f + done / sizeof(float));
      } else {
        const int16_t* s = reinterpret_cast<const int16_t*>(buf.data());
        for (size_t i = 0; i < done / sizeof(int16_t); ++i) audio.samples.push_back(float(s[i]) / 32768.0f);
      }
      if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
    }
    mpg123_close(mh);
  }
  mpg123_delete(mh);
  return audio;
}

DecodedAudio Mp3OwnDecode(const std::vector<uint8_t>& bytes, MpegFastPath variant, PcmOutput output) {
  DecodedAudio audio;
  auto decoder = std::make_unique<MpegDecoder>(variant);
  const bool isFloat = output == PcmOutput::kFloat;
  std::vector<float> pcm(MpegDecoder::kMaxSamples);
  std::vector<int16_t> pcm16(MpegDecoder::kMaxSamples);
  size_t offset = 0;
  uint32_t reference = 0;
  bool first = true;
  for (;;) {
    MpegFrameHeader h;
    int64_t at = MpegFindFrame(bytes.data(), bytes.size(), offset, reference, &h);
    if (at < 0) break;
    const uint8_t* frame = bytes.data() + at;
    // The decoder is given everything up to the end of the input, not just this frame's length.
    size_t available = bytes.size() - static_cast<size_t>(at);
    offset = static_cast<size_t>(at) + static_cast<size_t>(h.FrameLength());
    reference = MpegFrameHeader::WordAt(frame);
    if (first) {
      first = false;
      XingHeader xing;
      // Parse gets 512 bytes in every case, zero-padded when fewer remain. Only the first frame
      // found is tested, and a tag there is skipped without being counted as a frame.
      std::vector<uint8_t> probe(bytes.begin() + at, bytes.begin() + at + (available < 512 ? available : 512));
      probe.resize(512, 0);
      if (xing.Parse(probe.data(), probe.size())) continue;
    }
    int n = decoder->DecodeFrame(frame, available, isFloat ? static_cast<void*>(pcm.data()) : pcm16.data(), isFloat);
    // Failures add neither samples nor a frame. Any other result of 1 or less still counts as a
    // frame but adds no samples.
    if (n < 0 && n != kFrameCutOff) {
      audio.failures++;
      continue;
    }
    audio.rate = h.SampleRate();
    audio.channels = h.channels;
    audio.frames++;
    if (n > 1 && isFloat) audio.samples.insert(audio.samples.end(), pcm.begin(), pcm.begin() + n);
    for (int i = 0; n > 1 && !isFloat && i < n; ++i) audio.samples.push_back(float(pcm16[size_t(i)]) / 32768.0f);
  }
  return audio;
}

// Unlike Mp3MakeFile, this replaces an earlier file of the same name.
std::string Mp3WriteFixture(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = Mp3FixtureDir() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  return path;
}

// The lag (in sample frames, ours relative to the reference) that best aligns
// the two decodings over a stretch near the start: the encoder's and the
// decoders' delays are aligned once here rather than assumed.
static long BestLag(const DecodedAudio& ref, const DecodedAudio& own) {
  // Mp3Compare has already ruled out zero channels, which would divide by zero here.
  const long ch = ref.channels;
  const long frames = static_cast<long>(ref.samples.size()) / ch;
  const long from = frames / 4, length = 1024, maxLag = 2304;
  long best = 0;
  double bestError = -1;
  for (long lag = -maxLag; lag <= maxLag; ++lag) {
    double error = 0;
    for (long i = from; i < from + length; ++i) {
      long j = i + lag;
      if (j < 0 || (j + 1) * ch > static_cast<long>(own.samples.size())) {
        // A lag reaching outside our decoding loses to any lag that fits. If none fits, the first
        // one tried, -2304, is returned.
        error = 1e30;
        break;
      }
      for (long c = 0; c < ch; ++c) {
        double d = ref.samples[i * ch + c] - own.samples[j * ch + c];
        error += d * d;
      }
    }
    // The negative start value accepts the first lag; after that only a strictly smaller error
    // wins, so ties keep the lowest lag.
    if (bestError < 0 || error < bestError) {
      bestError = error;
      best = lag;
    }
  }
  return best;
}

Mp3Difference Mp3Compare(const DecodedAudio& ref, const DecodedAudio& own) {
  if (ref.channels <= 0 || own.channels != ref.channels) return Mp3Difference();
  return Mp3CompareAt(ref, own, BestLag(ref, own));
}

// Frame i of the reference is set against frame i + lag of ours: with lag 100, reference frame 0
// meets our frame 100. Frames without a partner are left out of every figure.
Mp3Difference Mp3CompareAt(const DecodedAudio& ref, const DecodedAudio& own, long lag) {
  Mp3Difference diff;
  const long ch = ref.channels;
  if (ch <= 0 || own.channels != ch) return diff;
  diff.lag = lag;
  long refFrames = static_cast<long>(ref.samples.size()) / ch;
  long ownFrames = static_cast<long>(own.samples.size()) / ch;
  double sum = 0;
  for (long i = 0; i < refFrames; ++i) {
    long j = i + diff.lag;
    if (j < 0 || j >= ownFrames) continue;
    for (long k = 0; k < ch; ++k) {
      double d = std::fabs(double(ref.samples[i * ch + k]) - own.samples[j * ch + k]);
      sum += d * d;
      if (d > diff.worst) diff.worst = d;
    }
    ++diff.compared;
  }
  // The compared count is in sample frames while the sum runs over single samples, hence the
  // factor of channels.
  if (diff.compared > 0) diff.rms = std::sqrt(sum / double(diff.compared * ch));
  return diff;
}
