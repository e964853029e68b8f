// Fuzz target: arbitrary bytes as a title-format template and the records it
// is expanded over (a skin's template, and a playlist entry's fields and a
// time as files and streams give them: any double, NaN and infinities
// included). The input is read as:
//   byte 0       the entry: bits 0-1 none, inserted audio, a file, a stream;
//                bits 2-3 the state word; bits 4-7 title, artist, duration
//                and a token known
//   bytes 1-8    the play time (double), also the time set's seconds
//   bytes 9-12   the duration (float)
//   byte 13      the class character (U+E000 + the byte % 3, else the byte)
//   byte 14      the duration type
//   bytes 15-18  the entry count and the current index (16 bits each)
//   then         the template, up to a NUL; then the entry's texts and the
//                player's property values, up to further NULs
// Bytes are characters (0xFE and two bytes: any 16-bit unit). The template
// is expanded by every variable set and read as a track width; whether it is
// valid must not depend on the set, and an invalid one produces no text.
#include "core/tests/TitleFormatFuzz.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/titleformat/TitleFormat.h"
#include "testsupport/core/StubPlayer.h"

namespace {

using Text = TString<unsigned short>;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
  template <typename T>
  T Value() {
    uint8_t bytes[sizeof(T)] = {};
    for (uint8_t& b : bytes) b = U8();
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  // Characters up to the next NUL or the end.
  Text Chars() {
    std::u16string s;
    while (m_at < m_size && m_data[m_at] != 0) {
      const uint8_t b = U8();
      s.push_back(b == 0xFE ? static_cast<char16_t>(U8() | U8() << 8) : static_cast<char16_t>(b));
    }
    ++m_at;
    Text text;
    if (!s.empty()) text.AssignW(reinterpret_cast<const unsigned short*>(s.data()), static_cast<int>(s.size()));
    return text;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// A player whose chain answers every property with the input's value text
// (the integers as that text reads).
class EchoPlayer : public testsupport::StubPlayer {
 public:
  explicit EchoPlayer(const Text& value) : m_value(value) {}
  int GetString(const unsigned short*, Text* out) override {
    if (m_value.IsEmpty()) return kErrNotFound;
    *out = m_value;
    return 0;
  }
  int GetInt(const unsigned short*, int32_t* out) override {
    if (m_value.IsEmpty()) return kErrNotFound;
    int32_t v = 0;
    for (int i = 0; i < m_value.Length() && i < 4; ++i) v = v << 8 | (m_value[i] & 0xFF);
    *out = v;
    return 0;
  }

 private:
  Text m_value;
};

}  // namespace

void TitleFormatFuzzRun(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t entry = in.U8();
  PlayerStatus status;
  status.state = (entry >> 2) & 3;
  const double seconds = in.Value<double>();
  const float duration = in.Value<float>();
  const uint8_t classByte = in.U8();
  const int8_t durationType = static_cast<int8_t>(in.U8());
  status.count = in.Value<int16_t>();
  status.index = in.Value<int16_t>();
  status.streamTime = seconds;
  const Text templ = in.Chars();
  const Text url = in.Chars(), value = in.Chars();
  static const PlaylistUID kKinds[] = {kNoUID, kInsertedAudio, 9, 9};
  status.uid = kKinds[entry & 3];
  Text location;
  location.AssignA((entry & 3) == 3 ? "http://" : "file:///");
  location += url;
  status.info.SetUrl(location);
  if (entry & 0x10) status.info.SetTitle(value);
  if (entry & 0x20) status.info.SetArtist(value);
  if (entry & 0x40) status.info.SetDuration(duration);
  if (entry & 0x80) status.info.AddToken(url, value);

  TimeInfo time;
  time.seconds = seconds;
  time.classChar = classByte < 0xF0 ? static_cast<unsigned short>(kTimeClassElapsed + classByte % 3) : classByte;
  time.durationType = durationType;
  TitleTimeInfo both{status, time};
  EchoPlayer player(value);

  struct {
    const TitleFormat::VariableSet& set;
    const void* record;
  } const runs[] = {{TitleFormat::kTitleSet, &status},
                    {TitleFormat::kTimeSet, &time},
                    {TitleFormat::kTitleTimeSet, &both},
                    {TitleFormat::kInfoSet, static_cast<IPlayer*>(&player)}};
  int valid = -1;
  for (const auto& run : runs) {
    Text out;
    const bool expanded = TitleFormat::Expand(templ, run.set, run.record, &out);
    if (!expanded && !out.IsEmpty()) __builtin_trap();  // an invalid template produces nothing
    if (valid >= 0 && expanded != (valid == 1)) __builtin_trap();  // validity is the template's alone
    valid = expanded;
  }
  TitleFormat::FormatTrackNumber(templ, status);
  TitleFormat::IsTrue(templ);
}
