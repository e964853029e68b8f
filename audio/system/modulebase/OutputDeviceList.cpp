/*
 * Numbers devices that share a description as they are appended, and works out a shown name from
 * the whole list each time one is asked for. Find compares with those shown names, while
 * GetIndexedName goes from a property name to a position and then to the shown name.
 * DevicePcmFormat is independent of the list.
 */
#include "audio/system/modulebase/OutputDeviceList.h"

#include <string>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"

namespace {

const char16_t* const kPrefix = u"outputdevice";

// A number in C notation that is the whole text; false without digits or
// with anything after them.
bool ParseCNumber(const unsigned short* text, uint64_t* value) {
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  } else if (text[0] == '0') {
    // The leading 0 is not skipped, so "0" alone still counts one digit and gives 0, and "010"
    // gives 8. "0x" alone has no digits left and fails.
    base = 8;
  }
  uint64_t v = 0;
  int digits = 0;
  for (; *text; ++text, ++digits) {
    unsigned c = *text, d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    if (d >= unsigned(base)) return false;
    v = v * base + d;
    // Held at 0x100000000, which leaves room for the next multiplication, so a very long number
    // cannot wrap round to a valid position.
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull + 1;  // far beyond any list
  }
  *value = v;
  return digits > 0;
}

}  // namespace

void OutputDeviceList::Append(const TString<unsigned short>& name, int32_t platformDevice, bool hasGuid) {
  int32_t duplicate = 0;
  // Searched from the end because the last entry of a name carries its highest number.
  for (int k = m_entries.Count() - 1; k >= 0; --k)
    if (CompareTextW(m_entries[k].name.Chars(), name.Chars(), false) == 0) {
      duplicate = m_entries[k].duplicate + 1;
      break;
    }
  m_entries.Append({name, duplicate, platformDevice, hasGuid});
}

TString<unsigned short> OutputDeviceList::DisplayName(int position) const {
  TString<unsigned short> shown;
  if (position < 0 || position >= m_entries.Count()) return shown;
  const Entry& e = m_entries[position];
  bool shared = false;
  // Later entries count too: the first of two equal names has duplicate 0 and is shown with 1 only
  // because the second exists.
  for (int k = 0; k < m_entries.Count() && !shared; ++k)
    shared = k != position && CompareTextW(m_entries[k].name.Chars(), e.name.Chars(), false) == 0;
  shown = e.name;
  if (shared) shown.AppendFormat(W(u"%d"), int(e.duplicate + 1));
  return shown;
}

int OutputDeviceList::Find(const unsigned short* shown) const {
  if (!shown) return -1;
  for (int k = 0; k < m_entries.Count(); ++k)
    if (CompareTextW(DisplayName(k).Chars(), shown, false) == 0) return k;
  return -1;
}

int OutputDeviceList::PositionOfPropertyName(const unsigned short* name) const {
  const int prefix = int(std::char_traits<char16_t>::length(kPrefix));
  // The length test keeps name + prefix inside the text for the parse below.
  if (!name || CompareTextW(name, W(kPrefix), false, prefix) != 0 || TextLength(name) < prefix) return -1;
  uint64_t n = 0;
  // Compared unsigned, so a negative number is beyond the list too.
  if (!ParseCNumber(name + prefix, &n) || n >= uint64_t(uint32_t(m_entries.Count()))) return -1;
  return int(n);
}

int OutputDeviceList::Enumerate(PropertyList* list) const {
  for (int i = 0; i < m_entries.Count(); ++i) {
    PropertyInfo* row = list->AppendNew();
    if (!row) return kErrOutOfMemory;
    row->flags = kPropBuffer | kPropString;
    row->name.Assign(W(kPrefix));
    row->name.AppendFormat(W(u"%d"), i);
    row->help.Assign(W(u"the name of each audio device this output module can send sound to"));
  }
  return kOk;
}

int OutputDeviceList::GetIndexedName(const unsigned short* name, TString<unsigned short>* out) const {
  int position = PositionOfPropertyName(name);
  if (position < 0) return kErrNotFound;
  *out = DisplayName(position);
  return kOk;
}

platform::PcmFormat DevicePcmFormat(const AudioFormatFields& f) {
  platform::PcmFormat p;
  p.sampleRate = uint32_t(f.sampleRate);
  p.channels = uint16_t(f.channels);
  p.bitsPerSample = uint16_t(f.bitsPerSample);
  // For 16 bits and 2 channels this is 4 bytes, which at 44100 Hz gives 176400 bytes per second
  // below.
  p.blockAlign = uint16_t(f.bitsPerSample * f.channels / 8);
  p.avgBytesPerSecond = uint32_t(uint64_t(p.sampleRate) * p.blockAlign);
  p.isFloat = f.isFloat != 0;
  p.isSigned = f.isSigned != 0;
  return p;
}
