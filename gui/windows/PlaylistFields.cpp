/*
 * Turns a playlist entry into the text of a column, orders two entries by a column, and picks
 * image styles by position. Sorting builds on the display text: ComparePlaylistFields fetches both
 * fields through PlaylistFieldText and compares leading numbers, then the remaining characters.
 * Time is the exception and is compared by its numeric duration. The functions keep no state
 * between calls.
 */
#include "gui/windows/PlaylistFields.h"

#include <cstdio>
#include <initializer_list>

#include "framework/foundation/TextCompare.h"

namespace gui {

namespace {

bool Is(const Text& column, const char* title) { return CompareTextWithA(column, title, TextCase::Ignore) == 0; }

Text FromA(const char* text) {
  Text out;
  out.AssignA(text);
  return out;
}

// The URL's last component (after the last "/" or "\").
Text FileName(const Text& url) {
  // Each separator moves the start forward, so the last one wins: "a/b\c.mp3" gives "c.mp3".
  // Without a separator the whole URL is returned, and a URL ending in one gives an empty text.
  int start = 0;
  for (int i = 0; i < url.Length(); ++i)
    if (url.Chars()[i] == '/' || url.Chars()[i] == '\\') start = i + 1;
  return Text(url.Chars() + start, url.Length() - start);
}

// The first token of that name wins; a missing one gives an empty text, which sorts last.
Text Token(const PlaylistItemInfo& item, const char* name) {
  for (const TStringPair& pair : item.tokens)
    if (CompareTextWithA(pair.name, name, TextCase::Ignore) == 0) return pair.value;
  return Text();
}

// The type bits count when the flag is set or when the bits themselves are not zero; only with
// both clear is the type kNone.
DurationType TypeOf(const PlaylistItemInfo& item) {
  return (item.flags & kItemHasDurationType) || (item.flags & kItemDurationTypeMask)
             ? static_cast<DurationType>(item.flags & kItemDurationTypeMask)
             : DurationType::kNone;
}

// Infinite entries and those without a stated duration yield 0, so they sort together ahead of
// longer ones.
double KnownDuration(const PlaylistItemInfo& item) {
  const DurationType type = TypeOf(item);
  return (item.flags & kItemHasDuration) && (type == DurationType::kEstimate || type == DurationType::kVerified)
             ? item.duration
             : 0.0;
}

// The unsigned number a text starts with (decimal, or hexadecimal after "0x"): its value and the
// length it takes; false when the text does not start with a digit.
bool LeadingNumber(const Text& text, uint64_t* value, int* length) {
  const unsigned short* c = text.Chars();
  const int n = text.Length();
  // Signs and leading spaces are not skipped, so "-5" is not a number here.
  if (n == 0 || c[0] < '0' || c[0] > '9') return false;
  int i = 0;
  uint64_t v = 0;
  // "0x1F" gives 31 with length 4. A bare "0x" is too short for this branch and reads as decimal 0
  // with length 1.
  if (n > 2 && c[0] == '0' && (c[1] == 'x' || c[1] == 'X')) {
    for (i = 2; i < n; ++i) {
      const unsigned short d = c[i];
      const int digit = d >= '0' && d <= '9' ? d - '0' : (d >= 'a' && d <= 'f' ? d - 'a' + 10 : (d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1));
      if (digit < 0) break;
      v = v * 16 + uint64_t(digit);
    }
  } else {
    // Stops at the first other character: "12 songs" gives 12 with length 2. Values beyond 64 bits
    // wrap around.
    for (; i < n && c[i] >= '0' && c[i] <= '9'; ++i) v = v * 10 + uint64_t(c[i] - '0');
  }
  *value = v;
  *length = i;
  return true;
}

// Compares case-folded character codes, not a language's own order; when one text is the beginning
// of the other, the shorter comes first.
int32_t CompareFolded(const unsigned short* a, int na, const unsigned short* b, int nb) {
  for (int i = 0; i < na && i < nb; ++i) {
    const unsigned short x = FoldTextCase(a[i]), y = FoldTextCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

}  // namespace

Text PlaylistTimeText(double seconds) {
  // Rounding comes before the choice of format, so 3599.5 becomes 3600 and reads "1:00:00", not
  // "60:00".
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole < 3600)
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return FromA(text);
}

Text PlaylistFieldText(const Text& column, const PlaylistItemInfo& item, int32_t position) {
  if (Is(column, "#")) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", position + 1);
    return FromA(text);
  }
  if (Is(column, "File")) return FileName(item.url);
  if (Is(column, "Name")) return !item.title.IsEmpty() ? item.title : FileName(item.url);
  if (Is(column, "Artist")) return item.artist;
  // Each word serves as both the column title and the token name.
  for (const char* token : {"author", "genre", "album", "year", "track"})
    if (Is(column, token)) return Token(item, token);
  if (Is(column, "Time")) {
    switch (TypeOf(item)) {
      case DurationType::kEstimate: {
        Text text(W(u"~"));
        // The final false adds the time behind the "~" instead of replacing it: an estimate of 125
        // seconds reads "~02:05".
        text.Assign(PlaylistTimeText(item.duration).Chars(), -1, false);
        return text;
      }
      case DurationType::kVerified:
        return PlaylistTimeText(item.duration);
      case DurationType::kInfinite:
        return Text(W(u"infinite"));
      default:
        return Text();
    }
  }
  if (Is(column, "Extension")) {
    const Text file = FileName(item.url);
    // Takes the first dot, so "a.tar.gz" gives ".tar.gz", dot included.
    for (int i = 0; i < file.Length(); ++i)
      if (file.Chars()[i] == '.') return Text(file.Chars() + i, file.Length() - i);
    return Text();
  }
  return Text();
}

int32_t ComparePlaylistFields(const Text& column, const PlaylistItemInfo& a, const PlaylistItemInfo& b) {
  // Compared as numbers because the texts would mislead: "1:00:00" would come before "59:00".
  if (Is(column, "Time")) {
    const double x = KnownDuration(a), y = KnownDuration(b);
    return x == y ? 0 : (x < y ? -1 : 1);
  }
  const Text x = PlaylistFieldText(column, a, -1), y = PlaylistFieldText(column, b, -1);
  // Settled before the number test, so an empty field follows numbers and words alike; two empty
  // ones are equal.
  if (x.IsEmpty() || y.IsEmpty()) return x.IsEmpty() == y.IsEmpty() ? 0 : (x.IsEmpty() ? 1 : -1);
  uint64_t nx = 0, ny = 0;
  int lx = 0, ly = 0;
  // Both texts must start with a number, else they compare as plain text. With equal numbers the
  // rest decides: "7 a" precedes "7 b", while "07" and "7" are equal.
  if (LeadingNumber(x, &nx, &lx) && LeadingNumber(y, &ny, &ly)) {
    if (nx != ny) return nx < ny ? -1 : 1;
    return CompareFolded(x.Chars() + lx, x.Length() - lx, y.Chars() + ly, y.Length() - ly);
  }
  return CompareFolded(x.Chars(), x.Length(), y.Chars(), y.Length());
}

// With four elements the styles are first, even, normal, last even; with three they are first,
// even, last. A single element takes the first style because index 0 is tested before the last
// place.
ImageSetStyle ImageSetStyleAt(int32_t index, int32_t count) {
  if (index == 0) return kSetFirst;
  const bool odd = (index & 1) != 0;
  if (index == count - 1) return odd ? kSetLastEven : kSetLast;
  return odd ? kSetEven : kSetNormal;
}

}  // namespace gui
