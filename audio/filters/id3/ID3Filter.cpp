#include "audio/filters/id3/ID3Filter.h"

#include <algorithm>
#include <new>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "ioworks/compression/ICompression.h"

namespace {

const ModuleInfo kInfo = {u"ID3Filter", u"Zimbrel ID3 Tag Filter", u"Copyright (c) Team Zimbrel", 1.0};

constexpr uint32_t kTagText = kPropPlaybackOnly | kPropBuffer | kPropString;  // 161
constexpr uint32_t kTagNumber = kPropPlaybackOnly | kPropBuffer | kPropInt;   // 162
constexpr uint32_t kScoreFound = 100;

// The compression service of the file services (counted), or null.
ICompression* CompressionService() {
  ICompression* c = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Compression, reinterpret_cast<void**>(&c), nullptr) < 0)
    return nullptr;
  return c;
}

}  // namespace

// clang-format off
const PropertyRow<ID3Filter> ID3Filter::kRows[] = {
    ZB_MODULE_INFO_ROWS(ID3Filter, kModuleInfoHelp),
    {kTagText, u"category", u"the category of the type of audio in this stream (e.g. Piano Concerto) - available only during playback", &TagText<&Id3TagValues::category>},
    {kTagText, u"title", u"the title of the audio file that is currently being decoded - available only during playback", &TagText<&Id3TagValues::title>},
    {kTagText, u"specifics", u"extra, more specific information about this audio data (e.g Opus 16) - available only during playback", &TagText<&Id3TagValues::specifics>},
    {kTagText, u"album", u"the original album of the audio file that is currently being decoded - available only during playback", &TagText<&Id3TagValues::album>},
    {kTagText, u"author", u"the author of the audio file that is currently being decoded - available only during playback", &TagText<&Id3TagValues::author>},
    {kTagText, u"origartist", u"the original performer of the audio file that is currently being decoded - available only during playback", &TagText<&Id3TagValues::origartist>},
    {kTagText, u"artist", u"the performer of the audio file that is currently being decoded - available only during playback", &TagText<&Id3TagValues::artist>},
    {kTagText, u"band", u"the band performing the audio file that is currently being decoded - available only during playback", &TagText<&Id3TagValues::band>},
    {kTagText, u"conductor", u"the name of the person conducting the audio file that is currently being decoded - available only during playback", &TagText<&Id3TagValues::conductor>},
    {kTagText, u"copyright", u"the name of the entity holding the copyright of the audio file that is currently being decoded - available only during playback", &TagText<&Id3TagValues::copyright>},
    {kTagText, u"encoder", u"the name of the software used to encode the audio file that is currently being decoded - available only during playback", &TagText<&Id3TagValues::encoder>},
    {kTagText, u"genre", u"the genre of the audio file that is currently being decoded - available only during playback", &TagText<&Id3TagValues::genre>},
    {kTagText, u"comment", u"a comment on the audio file that is currently being decoded - available only during playback", &TagText<&Id3TagValues::comment>},
    {kTagText, u"lyrics", u"lyrics for the audio file that is currently being decoded - available only during playback", &TagText<&Id3TagValues::lyrics>},
    {kTagText, u"track", u"the track number from the original media contianing the audio that is currently being decoded - available only during playback", &TagText<&Id3TagValues::track>},
    {kTagText, u"year", u"the year of recording of the audio that is currently being decoded - available only during playback", &TagYear},
    {kTagNumber, u"streamdatalength", u"the length of the audio data stream", &TagNumber<&Id3TagValues::streamDataLength>},
};
// clang-format on

const PropertyTable<ID3Filter> ID3Filter::kProperties{kRows};

ID3Filter::ID3Filter() : AudioModule(kInfo, kHasInput | kHasOutput) {}

IAudioModule* CreateID3Filter() { return new (std::nothrow) ID3Filter; }

// Properties ------------------------------------------------------------------

// An absent value is not found in any state; a present one only while the
// chain is not stopped.
int ID3Filter::TagState(bool present) const {
  if (!present) return kErrNotFound;
  return m_core.state == kStateStopped ? MediaSystemError(kMsWrongState) : kOk;
}

template <WideText Id3TagValues::*Field>
int ID3Filter::TagText(ID3Filter& f, PropertyValue& v) {
  const WideText& text = f.m_values.*Field;
  int rc = f.TagState(!text.IsEmpty());
  if (rc < 0) return rc;
  return v.textOut->Assign(text.Chars(), text.Length()) ? kOk : kErrOutOfMemory;
}

template <int32_t Id3TagValues::*Field>
int ID3Filter::TagNumber(ID3Filter& f, PropertyValue& v) {
  int rc = f.TagState(f.m_values.*Field != 0);
  if (rc < 0) return rc;
  v.integer = f.m_values.*Field;
  return kOk;
}

int ID3Filter::TagYear(ID3Filter& f, PropertyValue& v) {
  int rc = f.TagState(f.m_values.year != 0);
  if (rc < 0) return rc;
  v.textOut->Assign(nullptr, 0);
  return v.textOut->AppendFormat(W(u"%d"), int(f.m_values.year)) >= 0 ? kOk : kErrOutOfMemory;
}

// Whether a row is listed: the module rows always, a tag row with a value.
bool ID3Filter::HasValue(const PropertyRow<ID3Filter>& row) {
  if (!(row.flags & kPropPlaybackOnly)) return true;
  TString<unsigned short> text;
  PropertyValue v;
  v.textOut = &text;
  return row.get(*this, v) != kErrNotFound;
}

int ID3Filter::EnumProperties(PropertyList* list) {
  if (!list) return kErrInvalidParameter;
  LockGuard guard(m_core.lock);
  for (const PropertyRow<ID3Filter>& row : kRows) {
    if (!HasValue(row)) continue;
    int rc = AppendProperty(list, row.flags & kPropListedFlags, row.name, row.help);
    if (rc < 0) return rc;
  }
  return kOk;
}

// Chain building ----------------------------------------------------------------

IStreamReader* ID3Filter::Upstream() const {
  IAudioModule* module = nullptr;
  if (!m_upstream || m_upstream->GetModule(&module) < 0 || !module) return nullptr;
  return ModuleFace<IStreamReader>(module, IID_StreamReader);
}

int ID3Filter::InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  *s1 = *s2 = 0;
  const int32_t state = m_core.state;
  if (state != kStateStopped && state != kStateFormatDetection) return MediaSystemError(kMsWrongState);
  if (!upstream) return kErrInvalidParameter;
  bool found = false;
  int rc = SetByteStreamFormat(upstream, &found);
  if (rc < 0 || !found) return rc < 0 ? rc : kOk;
  IAudioModule* module = nullptr;
  if ((rc = upstream->GetModule(&module)) < 0) return rc;
  IStreamReader* reader = ModuleFace<IStreamReader>(module, IID_StreamReader);
  if (!reader) return kErrUnimplemented;

  Found tags;
  if ((rc = ReadVersion1(reader, &tags)) < 0) return rc;
  bool v2 = false;
  if ((rc = ReadVersion2(upstream, reader, &tags, &v2)) < 0) return rc;
  LockGuard guard(m_core.lock);
  m_v1Present = tags.v1;
  m_v1Offset = tags.v1Offset;
  m_v2Present = tags.v2;
  m_v2Length = tags.v2Length;
  m_values = tags.values;
  if (tags.v1 || tags.v2) *s1 = *s2 = kScoreFound;
  return kOk;
}

// The last 128 bytes of a stream of known length, read without moving it.
int ID3Filter::ReadVersion1(IStreamReader* reader, Found* found) {
  int64_t length = -1, second = -1;
  if (reader->GetLength(&length, &second) < 0 || length < int64_t(kId3v1Size)) return kOk;
  uint8_t bytes[kId3v1Size];
  uint32_t read = 0;
  if (reader->ReadAt(length - int64_t(kId3v1Size), bytes, uint32_t(kId3v1Size), &read) < 0 || read != kId3v1Size)
    return kOk;
  const Id3v1Tag tag = ParseId3v1(bytes);
  if (!tag.valid) return kOk;
  StoreId3v1(tag, &found->values);
  found->v1 = true;
  found->v1Offset = length - int64_t(kId3v1Size);
  return kOk;
}

// The stream's first bytes through the pin: a version 2 header, then the
// whole tag. A tag longer than kMaxParsedTagBytes is skipped without being
// read (the reader is moved past it); one cut short by the end of the stream
// is parsed as far as it goes. Either way the upstream reader is left behind
// the tag, and its bytes (also those of a tag whose CRC fails) never reach
// the decoder.
int ID3Filter::ReadVersion2(IAudioOutputPin* upstream, IStreamReader* reader, Found* found, bool* present) {
  std::vector<uint8_t> bytes;
  bool ended = false;
  // Whole packets until at least `want` bytes are there (or the stream ended).
  auto gather = [&](uint64_t want) -> int {
    AudioPacket* packet = nullptr;
    int rc = kOk;
    while (bytes.size() < want && !ended) {
      if ((rc = upstream->GetPacket(&packet)) < 0 || !packet) break;
      bytes.insert(bytes.end(), packet->data, packet->data + packet->dataSize);
      ended = (packet->flags & kPacketLast) != 0;
    }
    if (packet) packet->Release();
    return rc;
  };
  // A stream that fails or ends before a whole header has no version 2 tag.
  gather(kId3v2HeaderSize);
  const uint64_t length = bytes.size() >= kId3v2HeaderSize ? Id3v2TagLength(bytes.data()) : 0;
  if (length == 0) return kOk;
  *present = true;
  found->v2 = true;
  found->v2Length = int64_t(length);
  if (length <= kMaxParsedTagBytes) {
    int rc = gather(length);
    if (rc < 0) return rc;
    if (bytes.size() > length) bytes.resize(size_t(length));
    ICompression* compression = CompressionService();
    Id3TagValues parsed = found->values;
    if (ParseId3v2(bytes.data(), bytes.size(), compression, &parsed) == Id3v2Result::kRead) found->values = parsed;
    if (compression) compression->Release();
  }
  reader->SeekTo(int64_t(length));
  return kOk;
}

// A reader goes back to its start when its chain stops (readers are stopped
// last, after this filter), so leaving the stopped state this filter puts it
// behind the tag again: otherwise a restarted chain, or one built and then
// started, would hand the tag's bytes to the decoder.
int ID3Filter::StateChange(int32_t state) {
  const int32_t old = m_core.state.exchange(state);
  if (old == kStateStopped && state != kStateStopped && m_v2Present) SeekTo(0);
  return kOk;
}

int ID3Filter::InputConnect(IAudioOutputPin* upstream) {
  LockGuard guard(m_core.lock);
  m_upstream = upstream;
  return kOk;
}

// The stream passed on ----------------------------------------------------------

int ID3Filter::GetLength(int64_t* length, int64_t* length2) {
  IStreamReader* reader = Upstream();
  if (!reader) return kErrUnimplemented;
  int64_t a = -1, b = -1;
  int rc = reader->GetLength(&a, &b);
  if (rc < 0) return rc;
  const int64_t v = Shift();
  // An unknown length (-1) stays unknown.
  if (a >= 0) a = std::max<int64_t>(0, a - v - (m_v1Present ? int64_t(kId3v1Size) : 0));
  if (b >= 0) b = std::max<int64_t>(0, b - v);
  if (length) *length = a;
  if (length2) *length2 = b;
  return rc;
}

int ID3Filter::ReadAt(int64_t offset, void* buffer, uint32_t length, uint32_t* read) {
  IStreamReader* reader = Upstream();
  if (!reader) return kErrUnimplemented;
  const int64_t at = offset + Shift();
  if (m_v1Present) length = uint32_t(std::clamp<int64_t>(m_v1Offset - at, 0, int64_t(length)));
  return reader->ReadAt(at, buffer, length, read);
}

bool ID3Filter::IsSeekable() {
  IStreamReader* reader = Upstream();
  return reader && reader->IsSeekable();
}

int ID3Filter::GetPosition(int64_t* position) {
  IStreamReader* reader = Upstream();
  if (!reader) return kErrUnimplemented;
  int rc = reader->GetPosition(position);
  if (rc >= 0 && position) *position = std::max<int64_t>(0, *position - Shift());
  return rc;
}

int ID3Filter::SeekTo(int64_t position) {
  IStreamReader* reader = Upstream();
  if (!reader) return kErrUnimplemented;
  int64_t target = position + Shift();
  if (m_v1Present) target = std::min(target, m_v1Offset);
  LockGuard guard(m_core.lock);
  m_packetPosition = target;
  return reader->SeekTo(target);
}

// Packets that run into the version 1 tag are cut before it; packets wholly
// inside it are dropped, but the stream's last packet always goes on (empty),
// so the decoder sees the end.
int ID3Filter::OutputGetPacket(AudioPacket** holder) {
  if (!m_upstream) return kErrNotInitialized;
  LockGuard guard(m_core.lock);
  for (;;) {
    int rc = m_upstream->GetPacket(holder);
    if (rc < 0) return rc;
    AudioPacket* packet = *holder;
    if (!packet) return kErrUnknown;
    const int64_t start = m_packetPosition;
    m_packetPosition += packet->dataSize;
    if (!m_v1Present || m_packetPosition <= m_v1Offset) return kOk;
    if (start >= m_v1Offset && !(packet->flags & kPacketLast)) continue;
    packet->dataSize = uint32_t(std::max<int64_t>(0, m_v1Offset - start));
    return kOk;
  }
}

int ID3Filter::OutputGetFormats(AudioFormatList* list) {
  if (!m_upstream) return kErrNotInitialized;
  AudioFormatList offered;
  int rc = m_upstream->GetFormats(&offered);
  for (AudioFormat* f : offered) {
    if (rc >= 0 && f && f->type == FORMAT_ByteStream && list->Append(f)) continue;
    if (f) f->Release();
  }
  return rc;
}

int ID3Filter::OutputSetFormat(AudioFormat* format) {
  return m_upstream ? m_upstream->SetFormat(format) : kErrNotInitialized;
}

int ID3Filter::OutputConnect(IAudioInputPin* downstream) {
  LockGuard guard(m_core.lock);
  m_downstream = downstream;
  return kOk;
}
