/*
 * Answers a plug-in's questions about the player it shows by translating them into player
 * properties and audio store reads. A plug-in calls a plain function from one of the three tables
 * in HostTables; the function finds its RendererHost from the record's address and passes the call
 * to the method that does the work. Failures reach the plug-in as false, null or 0, never as the
 * player's own error codes. The records live inside the RendererHost, so pointers to them are
 * valid only as long as it is.
 */
#include "visual/RendererHost.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "visual/BytePosition.h"
#include "visual/VisualModule.h"

namespace visual {

namespace {

// Names compared without regard to (ASCII) case.
bool NameIsA(const char* name, const char* expected) {
  // A null name matches nothing. The loop ends with the shorter name, so the last comparison holds
  // only when both ended together: "url" against "urls" compares 0 with 's' and fails.
  if (!name) return false;
  for (; *name && *expected; ++name, ++expected)
    if (std::tolower(static_cast<unsigned char>(*name)) != std::tolower(static_cast<unsigned char>(*expected)))
      return false;
  return *name == *expected;
}

// A new C string of the host's allocator (FreeString frees it).
char* NewString(const std::string& text) {
  // One byte more than the text, for the closing zero; the result is null when memory runs out.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Copies text into a plug-in's buffer: at most capacity - 1 units and a zero. The length of text.
int32_t CopyText(const TString<unsigned short>& text, uint16_t* buffer, int32_t capacity) {
  // A null buffer or a capacity of 0 copies nothing and just asks for the length. With 10 units of
  // text and a capacity of 4, three units and a zero are written and the answer is 10, which shows
  // the caller that text was cut.
  if (buffer && capacity > 0) {
    const int32_t n = text.Length() < capacity - 1 ? text.Length() : capacity - 1;
    if (n > 0) std::memcpy(buffer, text.Chars(), size_t(n) * sizeof(uint16_t));
    buffer[n] = 0;
  }
  return text.Length();
}

}  // namespace

// The plain functions of the records, each finding its RendererHost through the record's owner.
struct HostTables {
  // The cast holds because host is the first member of HostRecord and so shares its address;
  // OfAudio relies on the same order in AudioRecord.
  static RendererHost* OfHost(VisualHost* host) { return reinterpret_cast<RendererHost::HostRecord*>(host)->owner; }
  static RendererHost* OfQuery(IVisHostQuery* query) {
    // The query face sits inside the VisualHost, so its offset is taken off first to reach the
    // start of the record.
    char* host = reinterpret_cast<char*>(query) - offsetof(VisualHost, query);
    return OfHost(reinterpret_cast<VisualHost*>(host));
  }
  static RendererHost* OfAudio(VisAudioData* audio) {
    return reinterpret_cast<RendererHost::AudioRecord*>(audio)->owner;
  }

  static void SetModuleName(VisualHost* self, const uint16_t* name) {
    TString<unsigned short> text;
    text.AssignW(reinterpret_cast<const unsigned short*>(name));
    OfHost(self)->Module()->SetDisplayName(text);
  }
  static int32_t GetModuleName(VisualHost* self, uint16_t* buffer, int32_t capacity) {
    return CopyText(OfHost(self)->Module()->DisplayName(), buffer, capacity);
  }
  static void* QueryPlayer(VisualHost* self, const ZvpGuid* iid) {
    IPlayer* player = OfHost(self)->Player();
    void* face = nullptr;
    // The interface is asked for with a reference added, which the plug-in has to release. The
    // identifier is read in place as a Guid, for which PluginIds.h asserts equal sizes.
    if (!player || !iid || player->QueryInterface(*reinterpret_cast<const Guid*>(iid), &face, true, nullptr) < 0)
      return nullptr;
    return face;
  }

  static bool GetInt(IVisHostQuery* self, const char* name, int32_t* out) { return OfQuery(self)->QueryInt(name, out); }
  static char* GetString(IVisHostQuery* self, const char* name) { return OfQuery(self)->QueryString(name); }
  static void FreeString(IVisHostQuery*, char* text) { std::free(text); }

  static bool GetFormat(VisAudioData* self, int32_t* channels, int32_t* rate, int32_t* bits) {
    return OfAudio(self)->Format(channels, rate, bits);
  }
  static bool GetPlayState(VisAudioData* self, int32_t* state, int64_t* heard, int64_t* first, int64_t* last) {
    return OfAudio(self)->PlayState(state, heard, first, last);
  }
  static int64_t GetHeardBytes(VisAudioData* self) { return OfAudio(self)->HeardBytes(); }
  static int32_t GetSamples(VisAudioData* self, uint64_t position, uint32_t channel, uint32_t count, int8_t* buffer) {
    return OfAudio(self)->Samples(position, channel, count, buffer);
  }
  static int32_t Reserved(VisAudioData*) { return 0; }
  static bool GetTotalTime(VisAudioData* self, double* seconds) { return OfAudio(self)->Real(u"totaltime", seconds); }
  static bool GetStreamTime(VisAudioData* self, double* seconds) { return OfAudio(self)->Real(u"streamtime", seconds); }
  static bool GetUrl(VisAudioData* self, uint16_t* buffer, int32_t capacity) {
    return OfAudio(self)->Text(u"url", buffer, capacity);
  }
  static bool GetTitle(VisAudioData* self, uint16_t* buffer, int32_t capacity) {
    return OfAudio(self)->Text(u"title", buffer, capacity);
  }
  static bool GetAuthor(VisAudioData* self, uint16_t* buffer, int32_t capacity) {
    return OfAudio(self)->Text(u"author", buffer, capacity);
  }

  static constexpr VisualHostOps kHostOps = {&SetModuleName, &GetModuleName, &QueryPlayer};
  static constexpr IVisHostQueryOps kQueryOps = {&GetInt, &GetString, &FreeString};
  // The entries are matched to the table's slots by position, so the four Reserved ones must stay
  // for the later functions to keep their places.
  static constexpr VisAudioDataOps kAudioOps = {
      &GetFormat, &GetPlayState, &GetHeardBytes, &GetSamples, &Reserved, &Reserved, &Reserved,
      &Reserved,  &GetTotalTime, &GetStreamTime, &GetUrl,     &GetTitle, &GetAuthor};
};

// Only the player is counted, and it may be null; the module and the store are kept as plain
// pointers and must outlive this object. Both owner fields must be set before a record is handed
// out, since each table function starts from them.
RendererHost::RendererHost(IPlayer* player, VisualModule* module, IVisAudioStore* store)
    : m_player(player), m_module(module), m_store(store) {
  if (m_player) m_player->AddRef();
  m_audio.data.ops = &HostTables::kAudioOps;
  m_audio.owner = this;
  m_record.host.ops = &HostTables::kHostOps;
  m_record.host.audio = &m_audio.data;
  m_record.host.query.ops = &HostTables::kQueryOps;
  m_record.host.player = m_player;
  m_record.host.module = m_module;
  m_record.host.abiVersion = ZVP_ABI_VERSION;
  m_record.owner = this;
}

RendererHost::~RendererHost() {
  if (m_player) m_player->Release();
}

// Both known names are times that the player gives in seconds and the plug-in gets in
// milliseconds: 83.4567 seconds becomes 83456. On failure *out is left as it was.
bool RendererHost::QueryInt(const char* name, int32_t* out) const {
  if (!m_player || !out) return false;
  const char16_t* property = nullptr;
  if (NameIsA(name, "currentsonglength")) property = u"totaltime";
  if (NameIsA(name, "currentsongposition")) property = u"streamtime";
  double seconds = 0;
  if (!property || m_player->GetDouble(W(property), &seconds) < 0) return false;
  const double millis = seconds * 1000.0;
  // Converting a double outside the int32_t range is undefined, so it is refused first. The test
  // is written as a negation so that NaN, which fails both comparisons, is refused too.
  if (!(millis >= -2147483648.0 && millis < 2147483648.0)) return false;
  *out = int32_t(millis);  // truncated to whole milliseconds
  return true;
}

// Tries the two fixed answers, then the text properties, then the numbers of QueryInt written in
// decimal. Each string comes from malloc through NewString, so the plug-in must give it back
// through FreeString.
char* RendererHost::QueryString(const char* name) const {
  if (!m_player) return nullptr;
  if (NameIsA(name, "currentskinname")) return NewString("unknown");
  if (NameIsA(name, "currentsongdisplaystring")) return NewString("displaystringgoeshere");
  const char16_t* property = nullptr;
  if (NameIsA(name, "currentsongfilename")) property = u"url";
  if (NameIsA(name, "currentsongtitle")) property = u"title";
  if (NameIsA(name, "currentsongauthor")) property = u"author";
  TString<unsigned short> text;
  if (property && m_player->GetString(W(property), &text) >= 0) {
    TString<char> narrow(text);
    return NewString(std::string(narrow.Chars(), size_t(narrow.Length())));
  }
  int32_t value = 0;
  if (!QueryInt(name, &value)) return nullptr;
  return NewString(std::to_string(value));
}

// Names the player's audio in the store; 0 stands for no player or a player that does not answer.
uint32_t RendererHost::InstanceId() const {
  int32_t id = 0;
  if (!m_player || m_player->GetInt(W(u"instanceid"), &id) < 0) return 0;
  return uint32_t(id);
}

bool RendererHost::Format(int32_t* channels, int32_t* rate, int32_t* bits) const {
  return m_store->GetFormat(InstanceId(), channels, rate, bits, nullptr);
}

// A stopped player succeeds with three zero positions, without asking for the byte position or the
// store's range. Any state other than stopped or paused is reported as playing. If a later read
// fails the answer is false, with the state already written and the positions still 0.
bool RendererHost::PlayState(int32_t* state, int64_t* heard, int64_t* first, int64_t* last) const {
  if (!m_player || !state || !heard || !first || !last) return false;
  PlayerStatus status;
  if (m_player->GetInfo(&status) < 0) return false;
  *heard = *first = *last = 0;
  if (status.state == kChainStopped) {
    *state = VIS_STATE_STOPPED;
    return true;
  }
  *state = status.state == kChainPaused ? VIS_STATE_PAUSED : VIS_STATE_PLAYING;
  uint64_t position = 0, from = 0, to = 0;
  if (ReadBytePosition(m_player, u"heardbytes", &position) < 0) return false;
  if (!m_store->GetRange(InstanceId(), &from, &to)) return false;
  *heard = int64_t(position);
  *first = int64_t(from);
  *last = int64_t(to);
  return true;
}

// An answer of 0 can mean the very start or a failed read; PlayState tells the two apart.
int64_t RendererHost::HeardBytes() const {
  uint64_t position = 0;
  if (!m_player || ReadBytePosition(m_player, u"heardbytes", &position) < 0) return 0;
  return int64_t(position);
}

// The store takes the channel before the position, the reverse of the order here.
int32_t RendererHost::Samples(uint64_t position, uint32_t channel, uint32_t count, int8_t* buffer) const {
  return m_store->ReadSamples(InstanceId(), channel, position, count, buffer);
}

bool RendererHost::Real(const char16_t* name, double* out) const {
  return m_player && out && m_player->GetDouble(W(name), out) >= 0;
}

// True means that the player gave the text, even if CopyText had to cut it to fit.
bool RendererHost::Text(const char16_t* name, uint16_t* buffer, int32_t capacity) const {
  TString<unsigned short> text;
  if (!m_player || m_player->GetString(W(name), &text) < 0) return false;
  CopyText(text, buffer, capacity);
  return true;
}

}  // namespace visual
