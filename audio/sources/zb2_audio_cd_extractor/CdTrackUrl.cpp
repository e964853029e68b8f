/*
 * Recognises the two URL forms of a CD track and extracts the track number from them.
 * IsCdReaderUrl checks only the form, while ParseCdTrackUrl also needs readable digits, so it can
 * refuse a URL the former accepts. Only the .cda form fills in path, drive and fromCdaFile. After
 * a false result the output may be partly written.
 */
#include "audio/sources/zb2_audio_cd_extractor/CdTrackUrl.h"

#include <climits>

#include "framework/foundation/HexDigit.h"
#include "framework/foundation/PathUtils.h"

namespace {

const char16_t kCdAudio[] = u"cdaudio://";
constexpr int kCdAudioLength = 10;
const char16_t kFile[] = u"file://";
constexpr int kFileLength = 7;
const char16_t kCda[] = u".cda";
constexpr int kCdaLength = 4;
// In "...NN.cda" the track's two digits stand 6 and 5 places from the end.
constexpr int kTrackDigitsFromEnd = 6;
constexpr int kDriveLength = 2;

bool StartsWith(const unsigned short* text, const char16_t* prefix, int length) {
  return CompareTextW(text, W(prefix), false, length) == 0;
}

bool IsCdaFile(const unsigned short* url, int length) {
  // The length test comes first so that the suffix pointer cannot reach back into the prefix.
  return length >= kFileLength + kCdaLength && StartsWith(url, kFile, kFileLength) &&
         CompareTextW(url + length - kCdaLength, W(kCda), false) == 0;
}

bool IsDigit(unsigned short c) { return c >= '0' && c <= '9'; }

// A number at *text (decimal, or hexadecimal after "0x"), moving *text past
// it; false when no digit stands there. Values beyond INT32_MAX saturate.
bool ReadNumber(const unsigned short** text, int32_t* value) {
  const unsigned short* p = *text;
  int base = 10;
  // Without a hex digit after it, "0x" reads as decimal 0 and stops at the x.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigitValue(p[2]) != kNotHex) {
    base = 16;
    p += 2;
  }
  int64_t v = 0;
  const unsigned short* digits = p;
  for (int d; (d = base == 16 ? HexDigitValue(*p) : (IsDigit(*p) ? *p - '0' : kNotHex)) != kNotHex; ++p) {
    v = v * base + d;
    // Clamping after each digit keeps the next multiplication far inside 64 bits, however long the
    // number.
    if (v > INT32_MAX) v = INT32_MAX;
  }
  if (p == digits) return false;
  *value = int32_t(v);
  *text = p;
  return true;
}

bool ParseCdAudio(const unsigned short* url, CdTrackUrl* out) {
  const unsigned short* p = url + kCdAudioLength;
  int32_t first = 0;
  if (!ReadNumber(&p, &first)) return false;
  out->track = first;
  if (*p == '/') {
    ++p;
    if (!ReadNumber(&p, &out->track)) return false;
  }
  int32_t unused = 0;
  // A dot must be followed by a number, whose value is dropped: "1/5.2" gives track 5, "1/5."
  // fails.
  return *p != '.' || (++p, ReadNumber(&p, &unused));
}

bool ParseCdaFile(const unsigned short* url, int length, CdTrackUrl* out) {
  const unsigned short* path = url + kFileLength;
  const int pathLength = length - kFileLength;
  if (pathLength < kTrackDigitsFromEnd) return false;
  const unsigned short tens = path[pathLength - kTrackDigitsFromEnd];
  const unsigned short ones = path[pathLength - kTrackDigitsFromEnd + 1];
  if (!IsDigit(tens) || !IsDigit(ones)) return false;
  out->track = (tens - '0') * 10 + (ones - '0');
  out->fromCdaFile = true;
  out->path.Assign(path);
  out->drive.clear();
  // The path's first two units, such as "D:"; a unit outside ASCII becomes '?'.
  for (int i = 0; i < kDriveLength && i < pathLength; ++i) out->drive += path[i] < 0x80 ? char(path[i]) : '?';
  return true;
}

}  // namespace

bool IsCdReaderUrl(const unsigned short* url) {
  if (!url) return false;
  return StartsWith(url, kCdAudio, kCdAudioLength) || IsCdaFile(url, TextLength(url));
}

bool ParseCdTrackUrl(const unsigned short* url, CdTrackUrl* out) {
  if (!url || !out) return false;
  const int length = TextLength(url);
  if (StartsWith(url, kCdAudio, kCdAudioLength)) return ParseCdAudio(url, out);
  if (IsCdaFile(url, length)) return ParseCdaFile(url, length, out);
  return false;
}
