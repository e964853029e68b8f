/*
 * Writes PCM as RIFF WAVE files whose headers first hold expected sizes and are later rewritten
 * with counted ones. Data comes in two ways: through the device face, which forwards to the
 * writer's Open, Write and Close, or through OutputGetPacket, which also passes the packet on.
 * Both finish the old file when the instance id changes, open the next one without the lock and
 * append under it. The section's start and its data byte count together give the offset of the
 * next byte, so they have to change together. Write failures are noted under the lock and reported
 * after it is released.
 */
#include "audio/outputs/diskwriter/WaveWriterOutput.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

const ModuleInfo kInfo = {u"WaveWriterOutput", u"WaveWriter Audio Output", u"Copyright (c) 2002 Team Zimbrel", 1.0};

// The largest RIFF size field: a file never grows past what its header can say.
constexpr uint64_t kMaxRiffSize = 0xFFFFFFFFull;
constexpr uint64_t kSectionHeader = 32;  // "fmt " chunk (24) and the "data" chunk's header (8)

// Stores the lowest byte first whatever the host's byte order, as RIFF requires: 0x12345678
// becomes 78 56 34 12.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
// Limits a size to what a 32-bit field can hold, where a plain cast would wrap round to a small
// number.
uint32_t Clamp32(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v); }

// Dereferences without a test, so the format passed in must not be null.
bool AcceptsFormat(const AudioFormat* f) { return WaveWriterOutput::Accepts(*f); }

}  // namespace

const PropertyRow<WaveWriterOutput> WaveWriterOutput::kRows[] = {
    ZB_MODULE_INFO_ROWS(WaveWriterOutput, kModuleInfoHelp),
    ZB_WRITER_SETTING_ROWS(WaveWriterOutput),
};
const PropertyTable<WaveWriterOutput> WaveWriterOutput::kProperties{kRows};

WaveWriterOutput::WaveWriterOutput() : AudioModule(kInfo, kHasInput | kHasOutput) {}

IAudioModule* CreateWaveWriter() { return new (std::nothrow) WaveWriterOutput(); }

// The pointer returned is to a member of the writer, so it is valid only as long as the writer
// itself lives.
IOutputDevice* CreateWaveWriterDevice() {
  WaveWriterOutput* writer = new (std::nothrow) WaveWriterOutput();
  return writer ? &writer->Device() : nullptr;
}

// The device face --------------------------------------------------------------

int WaveWriterDevice::GetString(const unsigned short* name, TString<unsigned short>* out) {
  // The property and settings calls of this face end in the writer's own methods, which take its
  // lock, so they cannot change m_settings while it is being copied for a new file.
  return m_outer->GetString(name, out);
}
int WaveWriterDevice::GetInt(const unsigned short* name, int32_t* out) { return m_outer->GetInt(name, out); }
int WaveWriterDevice::GetDouble(const unsigned short* name, double* out) { return m_outer->GetDouble(name, out); }
int WaveWriterDevice::EnumProperties(PropertyList* list) { return m_outer->EnumProperties(list); }
int WaveWriterDevice::SetString(const unsigned short* name, const unsigned short* value) {
  return m_outer->SetString(name, value);
}
int WaveWriterDevice::SetInt(const unsigned short* name, int32_t value) { return m_outer->SetInt(name, value); }
int WaveWriterDevice::LoadSettings(IPrefs* prefs) { return m_outer->LoadSettings(prefs); }
int WaveWriterDevice::SaveSettings(IPrefs* prefs) { return m_outer->SaveSettings(prefs); }
int WaveWriterDevice::CanHandle(AudioFormat* format) { return format && WaveWriterOutput::Accepts(*format) ? 1 : 0; }
bool WaveWriterDevice::Open(IAudioChain* chain, AudioFormat* format, double) { return m_outer->Open(chain, format); }
bool WaveWriterDevice::Close() { return m_outer->Close(); }
bool WaveWriterDevice::FormatDiffers(AudioFormat* format) { return m_outer->FormatDiffers(format); }
int32_t WaveWriterDevice::GetChannels() { return m_outer->Format().channels; }
int32_t WaveWriterDevice::GetSampleRate() { return m_outer->Format().sampleRate; }
int32_t WaveWriterDevice::GetBytesPerSecond() {
  const AudioFormatFields& f = m_outer->Format();
  // Bits are rounded up to whole bytes before multiplying: 16 bits, 2 channels and 44100 Hz give 2
  // * 2 * 44100 = 176400.
  return (f.bitsPerSample + 7) / 8 * f.channels * f.sampleRate;
}
bool WaveWriterDevice::Write(const uint8_t* data, uint32_t length, AudioPacket* packet) {
  return m_outer->Write(data, length, packet);
}

// Decides from the format's fields alone, so both the device's CanHandle and the pin's format
// filter can share it without a writer object or its lock.
bool WaveWriterOutput::Accepts(const AudioFormatFields& f) {
  if (!f.IsPcm() || f.isFloat) return false;
  if (f.channels != 1 && f.channels != 2) return false;
  if (f.sampleRate < 8000 || f.sampleRate > 96000) return false;
  // WAVE files hold 8-bit samples unsigned and wider ones signed.
  switch (f.bitsPerSample) {
    case 8:
      return !f.isSigned;
    case 16:
    case 32:
      return f.isSigned != 0;
    default:
      return false;
  }
}

// Settings ----------------------------------------------------------------------

int WaveWriterOutput::GetString(const unsigned short* name, TString<unsigned short>* out) {
  // The property methods hold the lock because the table works on this object's settings, which
  // the packet path copies under the same lock.
  LockGuard guard(m_core.lock);
  return kProperties.GetString(*this, name, out);
}
int WaveWriterOutput::GetInt(const unsigned short* name, int32_t* out) {
  LockGuard guard(m_core.lock);
  return kProperties.GetInt(*this, name, out);
}
int WaveWriterOutput::GetDouble(const unsigned short* name, double* out) {
  LockGuard guard(m_core.lock);
  return kProperties.GetDouble(*this, name, out);
}
int WaveWriterOutput::EnumProperties(PropertyList* list) {
  LockGuard guard(m_core.lock);
  return kProperties.Enumerate(list);
}
int WaveWriterOutput::SetString(const unsigned short* name, const unsigned short* value) {
  LockGuard guard(m_core.lock);
  return kProperties.SetString(*this, name, value);
}
int WaveWriterOutput::SetInt(const unsigned short* name, int32_t value) {
  LockGuard guard(m_core.lock);
  return kProperties.SetInt(*this, name, value);
}
int WaveWriterOutput::LoadSettings(IPrefs* prefs) {
  LockGuard guard(m_core.lock);
  return m_settings.Load(prefs);
}
int WaveWriterOutput::SaveSettings(IPrefs* prefs) {
  LockGuard guard(m_core.lock);
  return m_settings.Save(prefs);
}

std::string WaveWriterOutput::CurrentPath() {
  LockGuard guard(m_core.lock);
  return m_path;
}

// The file ------------------------------------------------------------------------

uint64_t WaveWriterOutput::ExpectedBytes(const AudioFormatFields& f, double seconds) const {
  // Whole frames, and no more than a header can say.
  const uint64_t frame = uint64_t(f.bitsPerSample / 8) * uint64_t(f.channels);
  // Rounding down drops a partial frame, so the size is a multiple of the frame size. Ten seconds
  // of 16-bit stereo at 44100 Hz are 441000 frames of 4 bytes, or 1764000 bytes.
  const double frames = std::floor(seconds * f.sampleRate);
  // The RIFF size leaves out the file's first 8 bytes, hence the minus 8. For the first section,
  // at offset 12, the headers take 36 of the count and 4294967259 bytes of room remain.
  const uint64_t room = kMaxRiffSize - (m_sectionStart + kSectionHeader - 8);
  // Written as a negated comparison so that a NaN duration also gives 0, as zero and negative ones
  // do.
  if (frame == 0 || !(frames > 0)) return 0;
  // The comparison is made in double, before any conversion, because a double too large for
  // uint64_t has no defined integer value. The room is cut to whole frames: with 4-byte frames,
  // 4294967259 becomes 4294967256.
  if (frames * double(frame) >= double(room)) return room / frame * frame;
  return uint64_t(frames) * frame;
}

bool WaveWriterOutput::WriteRiffHeader(uint64_t riffSize) {
  uint8_t h[12];
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, Clamp32(riffSize));
  std::memcpy(h + 8, "WAVE", 4);
  size_t n = 0;
  // Seeks to the start and so moves the file position; Append therefore seeks for itself before it
  // writes.
  return m_file.Seek(0, platform::kSeekFromStart) == 0 && m_file.Write(h, sizeof h, &n) && n == sizeof h;
}

bool WaveWriterOutput::WriteSectionHeader(const AudioFormatFields& f, uint64_t dataBytes) {
  uint8_t h[kSectionHeader];
  // Bytes of one frame over all channels: 4 for 16-bit stereo, which makes the byte rate below
  // 176400 at 44100 Hz.
  const uint16_t align = uint16_t(f.channels * (f.bitsPerSample / 8));
  std::memcpy(h, "fmt ", 4);
  // The "fmt " body is 16 bytes long and begins with format tag 1, integer PCM. The fields after
  // it have fixed offsets, so "data" falls at 24 and its size at 28.
  Put32(h + 4, 16);
  Put16(h + 8, 1);
  Put16(h + 10, uint16_t(f.channels));
  Put32(h + 12, uint32_t(f.sampleRate));
  Put32(h + 16, uint32_t(f.sampleRate) * align);
  Put16(h + 20, align);
  Put16(h + 22, uint16_t(f.bitsPerSample));
  std::memcpy(h + 24, "data", 4);
  Put32(h + 28, Clamp32(dataBytes));
  size_t n = 0;
  return m_file.Seek(int64_t(m_sectionStart), platform::kSeekFromStart) == int64_t(m_sectionStart) &&
         m_file.Write(h, sizeof h, &n) && n == sizeof h;
}

// Calls out to the chain for the name and the total time, so it runs without the lock and leaves
// its results in a NewFile rather than in the members.
bool WaveWriterOutput::PrepareFile(const WriterSettings& settings, NewFile* made) {
  if (!OpenOutputFile(m_core.chain, settings, ".wav", &made->file, &made->path)) return false;
  made->totalSeconds = ChainSeconds(m_core.chain, this, u"totaltime");
  return true;
}

void WaveWriterOutput::StartFileFor(uint32_t instance, std::unique_ptr<WriterSettings> settings) {
  // Null settings mean that no new file is due, or that copying them ran out of memory; in both
  // cases the instance argument is not looked at.
  if (!settings) return;
  NewFile made;
  if (!PrepareFile(*settings, &made)) return;
  LockGuard guard(m_core.lock);
  // The lock was free while the file was opened, so a stop, a close or another item may have come
  // between. The file is taken over only for the instance it was made for, and only if none is
  // open.
  if (m_haveInstance && m_instance == instance && !m_file.IsOpen()) {
    InstallFile(&made);
  } else {
    made.file.Close();  // stopped or closed meanwhile: nothing of it is kept
    platform::DeletePath(made.path.c_str());
  }
}

void WaveWriterOutput::InstallFile(NewFile* made) {
  m_file = std::move(made->file);
  m_path = made->path;
  // The first section follows the 12-byte RIFF header. Start and count are reset before the
  // headers are written, since ExpectedBytes and WriteSectionHeader both read m_sectionStart.
  m_sectionStart = 12;
  m_dataBytes = 0;
  m_writeFailed = false;
  const uint64_t expected = ExpectedBytes(m_format, made->totalSeconds);
  // The 36 is the 12-byte RIFF header and the 32 section bytes, less the 8 that the RIFF size does
  // not count. 1764000 expected data bytes thus give 1764036.
  if (!WriteRiffHeader(expected + 36) || !WriteSectionHeader(m_format, expected)) WriteFailed();
}

void WaveWriterOutput::WriteFailed() {
  // Only the first failure of a file is noted, so one file leads to one report however many writes
  // are tried after it. m_unreported holds its own copy because FinishFile clears m_path.
  if (m_writeFailed) return;
  m_writeFailed = true;
  m_unreported = m_path;
}

void WaveWriterOutput::TellWriteFailure() {
  std::string path;
  {
    LockGuard guard(m_core.lock);
    // Swapping takes the path and empties the member in one step, so a second call finds nothing
    // to report. The report itself is made after the lock is released.
    path.swap(m_unreported);
  }
  if (!path.empty()) ReportWriteFailure(path);
}

void WaveWriterOutput::FinishFile() {
  if (!m_file.IsOpen()) return;
  // A data chunk of odd length is followed by a pad byte, as RIFF asks.
  const uint64_t end = m_sectionStart + kSectionHeader + m_dataBytes;
  uint64_t pad = 0;
  if (m_dataBytes % 2) {
    size_t n = 0;
    const uint8_t zero = 0;
    if (m_file.Seek(int64_t(end), platform::kSeekFromStart) == int64_t(end) && m_file.Write(&zero, 1, &n) && n == 1)
      pad = 1;
  }
  // Both headers are written again with the counted sizes. With one section of 5 data bytes, end
  // is 12 + 32 + 5 = 49 and pad is 1, so the RIFF size is 42 in a file of 50 bytes. m_format must
  // still be the format of this file here, so callers replace it only afterwards.
  if (!m_writeFailed && (!WriteRiffHeader(end + pad - 8) || !WriteSectionHeader(m_format, m_dataBytes))) WriteFailed();
  m_file.Close();
  m_path.clear();
}

void WaveWriterOutput::StartSection(const AudioFormatFields& next, double left) {
  if (!m_file.IsOpen() || m_writeFailed) {
    // With nothing to write to, only the format is taken over, so the next packet of this format
    // is not seen as another change.
    m_format = next;
    return;
  }
  const AudioFormatFields ended = m_format;
  // Sections follow each other directly: an odd data chunk is padded first.
  const uint64_t pad = m_dataBytes % 2;
  // If the first section holds 1001 bytes, its data ends at 1045, one pad byte goes there and the
  // next section starts at 1046.
  const uint64_t nextStart = m_sectionStart + kSectionHeader + m_dataBytes + pad;
  const uint64_t savedStart = m_sectionStart;
  // ExpectedBytes measures the room left from m_sectionStart, so the member is moved to the new
  // section for that call. It is then put back, because the ended section's header has to be
  // rewritten at its old place.
  m_sectionStart = nextStart;
  const uint64_t expected = ExpectedBytes(next, left > 0 ? left : 0);
  m_sectionStart = savedStart;
  bool wrote = WriteRiffHeader(nextStart + kSectionHeader + expected - 8) && WriteSectionHeader(ended, m_dataBytes);
  if (pad) {
    size_t n = 0;
    const uint8_t zero = 0;
    wrote = wrote && m_file.Seek(int64_t(nextStart - 1), platform::kSeekFromStart) == int64_t(nextStart - 1) &&
            m_file.Write(&zero, 1, &n) && n == 1;
  }
  // From here on the members describe the new section, whose header goes straight after the old
  // data with the size expected for the time left.
  m_sectionStart = nextStart;
  m_dataBytes = 0;
  m_format = next;
  if (!wrote || !WriteSectionHeader(next, expected)) WriteFailed();
}

void WaveWriterOutput::Append(const uint8_t* data, uint32_t length) {
  if (!m_file.IsOpen() || length == 0 || m_writeFailed) return;
  // Beyond what the RIFF size can say the file is full: the rest is not written.
  const uint64_t end = m_sectionStart + kSectionHeader + m_dataBytes;
  if (end + length - 8 > kMaxRiffSize) return;
  size_t n = 0;
  const bool wrote =
      m_file.Seek(int64_t(end), platform::kSeekFromStart) == int64_t(end) && m_file.Write(data, length, &n);
  // Counts the bytes the write reported, even when they are fewer than asked for; a failed seek
  // leaves n at 0.
  m_dataBytes += n;
  if (!wrote || n != length) WriteFailed();
}

// The endpoint --------------------------------------------------------------------

bool WaveWriterOutput::Open(IAudioChain* chain, AudioFormat* format) {
  if (!format || !format->IsPcm()) return false;
  LockGuard guard(m_core.lock);
  m_core.chain = chain;
  m_format = *format;
  // Forgetting the instance makes the first packet written after this start a new file, even if
  // its id equals the last one.
  m_haveInstance = false;
  return true;
}

bool WaveWriterOutput::Close() {
  {
    LockGuard guard(m_core.lock);
    FinishFile();
    m_haveInstance = false;
  }
  TellWriteFailure();
  return true;
}

// Also answers true for a null or non-PCM format, so neither can pass for the format in use.
bool WaveWriterOutput::FormatDiffers(AudioFormat* format) {
  return !format || !format->IsPcm() || !m_format.SameAs(*format);
}

bool WaveWriterOutput::Write(const uint8_t* data, uint32_t length, AudioPacket* packet) {
  if (!data && length) return false;
  std::unique_ptr<WriterSettings> settings;  // a copy, when a file is to be started
  uint32_t instance = 0;
  {
    LockGuard guard(m_core.lock);
    if (packet && (!m_haveInstance || packet->instanceId != m_instance)) {
      FinishFile();
      // Set before the file is opened, so an item whose file cannot be made is tried once and not
      // again with every packet. A call without a packet never starts a file; its bytes go to the
      // one already open, if there is one.
      m_haveInstance = true;
      m_instance = instance = packet->instanceId;
      settings.reset(new (std::nothrow) WriterSettings(m_settings));
    }
  }
  StartFileFor(instance, std::move(settings));
  {
    LockGuard guard(m_core.lock);
    Append(data, length);
  }
  TellWriteFailure();
  // Failed file writes do not reach the caller: they are reported through TellWriteFailure, and
  // the caller goes on as if the data had been taken.
  return true;
}

// The module ----------------------------------------------------------------------

int WaveWriterOutput::StateChange(int32_t state) {
  {
    LockGuard guard(m_core.lock);
    // Compares with the old state, so a repeated stop finds nothing left to finish. The instance
    // is forgotten, and playing the same item again starts a new file.
    if (state == kStateStopped && m_core.state != kStateStopped && m_haveInstance) {
      FinishFile();
      m_haveInstance = false;
    }
    m_core.state = state;
  }
  TellWriteFailure();
  return kOk;
}

int WaveWriterOutput::InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  return ScoreUpstreamFormats(upstream, &AcceptsFormat, s1, s2);
}

int WaveWriterOutput::InputConnect(IAudioOutputPin* upstream) {
  LockGuard guard(m_core.lock);
  m_upstream = upstream;
  m_haveInstance = false;
  return kOk;
}

int WaveWriterOutput::OutputGetPacket(AudioPacket** holder) {
  IAudioOutputPin* upstream = m_upstream;
  if (!upstream) return kErrNotInitialized;
  int rc = upstream->GetPacket(holder);
  if (rc < 0) return rc;
  AudioPacket* packet = *holder;
  if (!packet) return rc;
  if (!packet->format || !packet->format->IsPcm()) return MediaSystemError(kMsIncompatibleFormat);
  const int32_t state = m_core.state;
  if (state == kStateFormatDetection || state == kStateStopped) return rc;
  const AudioFormatFields format = *packet->format;
  const uint32_t instance = packet->instanceId;
  std::unique_ptr<WriterSettings> settings;  // a copy, when a file is to be started
  bool changed = false;
  {
    LockGuard guard(m_core.lock);
    if (!m_haveInstance || instance != m_instance) {
      // FinishFile rewrites the old file's headers from m_format, so it has to come before the new
      // item's format is stored.
      FinishFile();
      m_haveInstance = true;
      m_instance = instance;
      m_format = format;
      settings.reset(new (std::nothrow) WriterSettings(m_settings));
    } else {
      // Only noted here, because the times for the new section must be asked without the lock. A
      // new item never counts as changed: its format was just stored and its file begins with it.
      changed = !m_format.SameAs(format);
    }
  }
  StartFileFor(instance, std::move(settings));
  // The times the next section expects are asked before the lock is taken.
  const double left =
      changed ? ChainSeconds(m_core.chain, this, u"totaltime") - ChainSeconds(m_core.chain, this, u"decodetime") : 0;
  {
    LockGuard guard(m_core.lock);
    // The format is compared again since the lock was released in between. With a total time of
    // 200 s and a decode time of 150 s, the new section is sized for 50 s; a negative difference
    // counts as 0.
    if (changed && !m_format.SameAs(format)) StartSection(format, left > 0 ? left : 0);
    // Comes after StartSection, so the packet's bytes land in the section that carries their
    // format.
    Append(packet->data, packet->dataSize);
  }
  TellWriteFailure();
  return rc;
}

int WaveWriterOutput::OutputGetFormats(AudioFormatList* list) {
  return FilterUpstreamFormats(m_upstream, &AcceptsFormat, list);
}

int WaveWriterOutput::OutputSetFormat(AudioFormat* format) {
  return m_upstream ? m_upstream->SetFormat(format) : kErrNotInitialized;
}

int WaveWriterOutput::OutputConnect(IAudioInputPin* downstream) {
  LockGuard guard(m_core.lock);
  m_downstream = downstream;
  return kOk;
}
