/*
 * Expands text templates in one pass from left to right. Expand copies plain characters and, in
 * the parts that are selected, asks the given set's resolver for each variable. The resolvers cast
 * an untyped record, so set and record must belong together: PlayerStatus for titles, TimeInfo for
 * times, TitleTimeInfo for both, an IPlayer for chain information. An unknown name resolves to the
 * empty text, which IsTrue takes as false, so conditionals can test whether a value exists. Track
 * numbers bypass templates but share the width syntax of the time words. No state is kept between
 * calls.
 */
#include "core/titleformat/TitleFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/foundation/TextCompare.h"

namespace TitleFormat {

namespace {

using Text = TString<unsigned short>;
using Chars = std::vector<unsigned short>;

void Put(Chars* out, const Text& text) {
  const unsigned short* p = text.Chars();
  out->insert(out->end(), p, p + text.Length());
}

// An empty vector may have a null data pointer, so AssignW is skipped and the fresh, empty text is
// returned.
Text ToText(const Chars& chars) {
  Text text;
  if (!chars.empty()) text.AssignW(chars.data(), static_cast<int>(chars.size()));
  return text;
}

Text Narrow(const char* text) {
  Text out;
  out.AssignA(text);
  return out;
}

// printf into a text (the forms used here are plain ASCII).
template <class... Args>
Text Printf(const char* format, Args... args) {
  // Longer output would be cut at 63 characters. The longest form here, a 16-digit hour count with
  // minutes and seconds, stays well below that. The argument types must match the conversions,
  // since the format is not checked at compile time.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return Narrow(buffer);
}

bool Same(const Text& text, const char* word) { return CompareTextWithA(text, word, TextCase::Ignore) == 0; }

// The length test comes first, so a text shorter than the prefix is refused before n characters
// are compared.
bool StartsWith(const Text& text, const char* prefix) {
  int n = 0;
  while (prefix[n]) ++n;
  return text.Length() >= n && CompareTextWithA(text, prefix, TextCase::Ignore, n) == 0;
}

bool IsLower(unsigned short c) { return c >= 'a' && c <= 'z'; }

// The printf width both the time words and the track number read: an
// optional "0" (zero padding), then an optional digit 1 to 9 (the width).
// Answers where the rest begins; *format becomes "%", "0" when padded, the
// digit when given, then `conversion`.
struct NumberWidth {
  // ReadWidth writes only what it finds and relies on these initial values, so each call needs a
  // fresh object. The longest format, "%", "0", a digit and "lld", takes seven of the eight bytes
  // with its end.
  int width = 0;
  int64_t limit = 0;  // 10^width; 0 without a width
  char format[8] = "%";
};
// For "03Milli" with conversion "d" this gives the format "%03d", width 3, limit 1000 and answers
// 2. For "0Hours" the format is "%0d", the width stays 0 and the answer is 1.
int ReadWidth(const Text& spec, const char* conversion, NumberWidth* w) {
  int at = 0, f = 1;
  if (at < spec.Length() && spec[at] == '0') {
    w->format[f++] = '0';
    ++at;
  }
  if (at < spec.Length() && spec[at] >= '1' && spec[at] <= '9') {
    // One digit at most is read, so the limit never exceeds 10^9 and a second digit belongs to the
    // rest.
    w->width = spec[at++] - '0';
    w->format[f++] = static_cast<char>('0' + w->width);
    w->limit = 1;
    for (int i = 0; i < w->width; ++i) w->limit *= 10;
  }
  for (const char* c = conversion; *c; ++c) w->format[f++] = *c;
  w->format[f] = '\0';
  return at;
}

// Blanks and tabs allowed inside the "%?(...){" syntax.
bool IsLayout(unsigned short c) { return c == ' ' || c == '\t'; }

// One conditional being read: whether its parent produced output, the value
// of its variable, and which part is being read.
struct Open {
  bool parentActive;
  bool truth;
  bool inElse;
  // The parent must be active for either part: inside an unselected part truth is false, and
  // without this test the inner else part would produce text.
  bool Active() const { return parentActive && (inElse ? !truth : truth); }
};

}  // namespace

bool IsTrue(const Text& value) {
  int n = value.Length();
  if (n == 0) return false;
  // As wcstoul reads it: white space and a sign, then digits of base 16 when
  // the text begins with "0x", else base 10. Characters outside ASCII are no
  // digits and no white space.
  std::vector<char> narrow(static_cast<size_t>(n) + 1, '\0');
  for (int i = 0; i < n; ++i) {
    unsigned short c = value[i];
    // Replacing such characters matters because a plain cast could create digits: 0x0130 would
    // turn into "0". The substitute ends the number just as a letter does.
    narrow[static_cast<size_t>(i)] = c < 128 && c != 0 ? static_cast<char>(c) : '\x01';
  }
  // The base depends on the first two characters alone, with a lower-case "x".
  int base = (n >= 2 && value[0] == '0' && value[1] == 'x') ? 16 : 10;
  char* end = nullptr;
  unsigned long number = std::strtoul(narrow.data(), &end, base);
  // An untouched end pointer means no digits were read, as for "abc". A number too large for the
  // type comes back as the maximum, which is nonzero and therefore true.
  if (end == narrow.data()) return true;  // no number at its start
  return number != 0;
}

// The output is cleared before the template is read and filled only on success, so a refused
// template leaves it empty. For the same reason it must not be the template object itself.
bool Expand(const Text& templ, const VariableSet& set, const void* record, Text* out) {
  *out = Text();
  const unsigned short* t = templ.Chars();
  int n = templ.Length();
  Chars result;
  std::vector<Open> open;
  // Looking at the innermost conditional is enough, because each one stores whether its parent was
  // active.
  auto active = [&] { return open.empty() || open.back().Active(); };

  for (int i = 0; i < n;) {
    unsigned short c = t[i];
    // Tabs in the template's text are dropped, so templates can be indented. Tabs inside a
    // variable's value are kept, since Put copies values whole.
    if (c == '\t') {
      ++i;
      continue;
    }
    if (c == '%') {
      // Tested before the variable syntax, which would refuse a brace here. The escape is what
      // allows a literal "}" inside a conditional part.
      if (i + 1 < n && (t[i + 1] == '{' || t[i + 1] == '}')) {
        if (active()) result.push_back(t[i + 1]);
        i += 2;
        continue;
      }
      int j = i + 1;
      bool conditional = j < n && t[j] == '?';
      if (conditional) ++j;
      while (j < n && IsLayout(t[j])) ++j;
      // Syntax is checked whether or not this part is selected, so "%?(f){%%}{ok}" is refused even
      // though its first part would not show.
      if (j >= n || t[j] != '(') return false;
      int nameStart = ++j;
      while (j < n && t[j] != ')') ++j;
      if (j >= n) return false;
      Text name;
      if (j > nameStart) name.AssignW(t + nameStart, j - nameStart);
      ++j;
      // Taken before the new conditional is pushed, so it describes the surrounding part and
      // becomes parentActive below.
      bool producing = active();
      if (!conditional) {
        // In unselected parts the resolver is not called at all.
        if (producing) {
          Text value;
          set.resolve(record, name, &value);
          Put(&result, value);
        }
        i = j;
        continue;
      }
      while (j < n && IsLayout(t[j])) ++j;
      if (j >= n || t[j] != '{') return false;
      bool truth = false;
      if (producing) {
        Text value;
        set.resolve(record, name, &value);
        truth = IsTrue(value);
      }
      // Pushed even when nothing is produced, so that the closing braces still match up.
      open.push_back({producing, truth, false});
      i = j + 1;
      continue;
    }
    if (c == '}' && !open.empty()) {
      // Only a "{" directly after the "}" opens the else part. After the else part a further "{"
      // is plain text, because inElse is already set.
      if (!open.back().inElse && i + 1 < n && t[i + 1] == '{') {
        open.back().inElse = true;
        i += 2;
      } else {
        open.pop_back();
        ++i;
      }
      continue;
    }
    if (active()) result.push_back(c);
    ++i;
  }
  // A conditional that is still open at the end makes the whole template invalid, and the text
  // gathered so far is discarded.
  if (!open.empty()) return false;
  *out = ToText(result);
  return true;
}

namespace {

bool IsStreamUrl(const Text& url) { return StartsWith(url, "http://") || StartsWith(url, "ftp://"); }

// The text after the URL's last "/" or "\" (the whole URL without either).
Text FileNameOf(const Text& url) {
  for (int i = url.Length() - 1; i >= 0; --i)
    if (url[i] == '/' || url[i] == '\\') return url.Mid(i + 1);
  return url;
}

// The text after the first "://" (the whole URL without it).
Text PathOf(const Text& url) {
  for (int i = 0; i + 2 < url.Length(); ++i)
    if (url[i] == ':' && url[i + 1] == '/' && url[i + 2] == '/') return url.Mid(i + 3);
  return url;
}

// Seconds as the time variable writes them: colon forms or unit forms. A
// play time or duration is any number a file or a stream holds: one that is
// no number is no known time ("unknown"); one past what whole seconds count
// in 64 bits (2^63 and up, infinity included) is "infinite"; a negative one
// counts as 0.
constexpr double kFirstUncountedSecond = 9223372036854775808.0;  // 2^63
Text TimeText(double seconds, bool colons) {
  // Must come first: comparisons with NaN are false, so it would otherwise pass both tests below
  // and print as 0.
  if (std::isnan(seconds)) return Narrow("unknown");
  // Checked before the cast, which is undefined for values a long long cannot hold.
  if (seconds >= kFirstUncountedSecond) return Narrow("infinite");
  const long long s = seconds > 0 ? static_cast<long long>(seconds) : 0;
  long long h = s / 3600, m = s / 60 % 60, sec = s % 60;
  // Below an hour the minutes are padded and the hour is left out: 65 gives "01:05", while 3725
  // gives "1:02:05".
  if (colons) return s < 3600 ? Printf("%02lld:%02lld", s / 60, sec) : Printf("%lld:%02lld:%02lld", h, m, sec);
  if (s < 60) return Printf("%02llds", s);
  if (s < 3600) return Printf("%lldm%02llds", s / 60, sec);
  return Printf("%lldh%02lldm%02llds", h, m, sec);
}

}  // namespace

// Names match without regard to case, and for some of them the case of the first letter then
// selects the form, as in "007" for "index" and "7" for "Index". Reading name[0] in those branches
// is valid because a matched name is not empty.
void ResolveTitleVariable(const void* record, const Text& name, Text* out) {
  const PlayerStatus& status = *static_cast<const PlayerStatus*>(record);
  const PlaylistItemInfo& info = status.info;
  bool noEntry = status.uid == kNoUID;
  bool inserted = status.uid == kInsertedAudio;
  // Inserted audio is no stream even when its record holds an http URL.
  bool stream = !noEntry && !inserted && IsStreamUrl(info.url);
  bool lowerFirst = name.Length() > 0 && IsLower(name[0]);
  *out = Text();
  if (Same(name, "method")) {
    if (noEntry)
      *out = Narrow("Stopped");
    else if (stream)
      *out = Narrow(lowerFirst ? "streaming" : "Streaming");
    else
      *out = Narrow(lowerFirst ? "playing" : "Playing");
  } else if (Same(name, "streaming")) {
    if (stream) *out = Narrow("true");
  } else if (Same(name, "filename")) {
    *out = noEntry || inserted ? Narrow("no file") : FileNameOf(info.url);
  } else if (Same(name, "path")) {
    if (noEntry)
      *out = Narrow("no file");
    else if (inserted)
      *out = Narrow("inserted audio");
    else
      *out = stream ? info.url : PathOf(info.url);
  } else if (Same(name, "name")) {
    if (noEntry)
      *out = Narrow("no name");
    else if (inserted)
      *out = Narrow("inserted audio");
    else
      *out = stream ? info.url : FileNameOf(info.url);
  } else if (Same(name, "url")) {
    *out = noEntry || inserted ? Narrow("no url") : info.url;
  } else if (Same(name, "artist")) {
    if (noEntry)
      *out = Narrow("no artist");
    else if (!inserted && info.Has(kItemHasArtist))
      *out = info.artist;
  } else if (Same(name, "title")) {
    if (noEntry)
      *out = Narrow("no title");
    else if (inserted)
      *out = Narrow("inserted audio");
    else if (info.Has(kItemHasTitle))
      *out = info.title;
  } else if (Same(name, "time")) {
    *out = status.state == 0 ? Narrow("<stopped>") : TimeText(status.streamTime, name[0] == 't');
  } else if (Same(name, "length")) {
    bool colons = name[0] == 'l';
    if (noEntry || inserted)
      *out = Narrow(colons ? "00:00" : "00s");
    else if (!info.Has(kItemHasDuration))
      *out = Narrow("unknown");
    else
      *out = TimeText(info.duration, colons);
  } else if (Same(name, "index")) {
    if (name[0] == 'i') {
      // The width follows the entry count, so all indexes of one list line up. It is a minimum: a
      // longer index is printed in full.
      int digits = status.count > 999 ? 4 : status.count > 99 ? 3 : status.count > 9 ? 2 : 1;
      *out = Printf("%0*d", digits, status.index);
    } else {
      *out = Printf("%d", status.index);
    }
  } else if (Same(name, "number")) {
    *out = Printf("%d", status.count);
  } else if (Same(name, "state")) {
    // The mask below keeps the lookup within these four words for any state value.
    static const char* const kWords[] = {"stopped", "playing", "paused", "unknown"};
    static const char* const kCapitalWords[] = {"Stopped", "Playing", "Paused", "Unknown"};
    *out = Narrow((name[0] == 'S' ? kCapitalWords : kWords)[status.state & 3]);
  } else if (status.state != 0) {
    // Reached only for names that match none of the words above, so a token called "title" cannot
    // replace the entry's title. The first matching token wins, and a stopped player answers none.
    for (const TStringPair& token : info.tokens) {
      if (token.name.Length() == name.Length()) {
        bool equal = true;
        for (int i = 0; i < name.Length() && equal; ++i) equal = FoldTextCase(token.name[i]) == FoldTextCase(name[i]);
        if (equal) {
          *out = token.value;
          return;
        }
      }
    }
  }
}

void ResolveTimeVariable(const void* record, const Text& name, Text* out) {
  const TimeInfo& time = *static_cast<const TimeInfo*>(record);
  *out = Text();
  NumberWidth w;
  int at = ReadWidth(name, "d", &w);
  // The "%" comes after the width: "02%Minutes" splits into width 2, the within flag and
  // "Minutes". In "%02Minutes" no width is read, the word becomes "02Minutes", and the result is
  // empty.
  bool within = at < name.Length() && name[at] == '%';
  if (within) ++at;
  Text word = name.Mid(at);
  // Without a width the limit is 10^9, which also makes an unpadded "Milli" count billionths of a
  // second.
  const int64_t limit = w.width > 0 ? w.limit : 1000000000;
  const char* format = w.format;
  // Whole seconds in 32-bit signed arithmetic, truncated toward zero; no
  // number at all counts as 0 (fmin and fmax would answer the bound for it).
  double clamped = std::fmax(-2147483648.0, std::fmin(2147483647.0, time.seconds));
  int32_t whole = std::isnan(time.seconds) ? 0 : static_cast<int32_t>(clamped);

  int32_t days = whole / 86400;
  int32_t hours = whole / 3600, minutes = whole / 60, seconds = whole;
  // Days are not reduced, having no larger unit. The "Multiple" words below see the reduced values
  // too, so at 61 seconds "%MultipleSeconds" tests 1, not 61.
  if (within) {
    hours %= 24;
    minutes %= 60;
    seconds %= 60;
  }
  // Cuts digits from the right until the value is at most the limit. With width 2 a value of 100
  // stays, being equal to the limit, and 101 becomes 10.
  auto unit = [&](int32_t value) {
    while (value > limit) value /= 10;
    *out = Printf(format, value);
  };
  auto flag = [&](bool on) { *out = Narrow(on ? "1" : "0"); };

  if (Same(word, "days"))
    unit(days);
  else if (Same(word, "hours"))
    unit(hours);
  else if (Same(word, "minutes"))
    unit(minutes);
  else if (Same(word, "seconds"))
    unit(seconds);
  else if (Same(word, "milli")) {
    // The fraction is taken by scaling and then dropping the whole seconds: 3725.5 with width 2
    // gives 372550, and modulo 100 leaves 50.
    double scaled = std::trunc(static_cast<double>(limit) * time.seconds);
    // The bound keeps the cast within 64 bits; larger values, infinity and NaN print as 0.
    int64_t units = std::isfinite(scaled) && std::fabs(scaled) < 9e18 ? static_cast<int64_t>(scaled) : 0;
    *out = Printf(format, static_cast<int>(units % limit));
  } else if (Same(word, "multipledays"))
    flag(days != 1);
  else if (Same(word, "multiplehours"))
    flag(hours != 1);
  else if (Same(word, "multipleminutes"))
    flag(minutes != 1);
  else if (Same(word, "multipleseconds"))
    flag(seconds != 1);
  else if (Same(word, "classchar"))
    out->AssignW(&time.classChar, 1);
  else if (Same(word, "playtime"))
    flag(time.classChar == kTimeClassElapsed);
  else if (Same(word, "timeremaining"))
    flag(time.classChar == kTimeClassRemaining);
  else if (Same(word, "totaltime"))
    flag(time.classChar == kTimeClassTotal);
  else if (Same(word, "estimate"))
    flag(time.durationType == static_cast<int32_t>(DurationType::kEstimate));
  else if (Same(word, "infinite"))
    flag(time.durationType == static_cast<int32_t>(DurationType::kInfinite));
  else if (Same(word, "known"))
    flag(time.durationType != static_cast<int32_t>(DurationType::kUnknown));
}

void ResolveTitleTimeVariable(const void* record, const Text& name, Text* out) {
  const TitleTimeInfo& info = *static_cast<const TitleTimeInfo*>(record);
  ResolveTitleVariable(&info.status, name, out);
  // An empty title answer counts as no answer, so a token that shares its name with a time word
  // hides that word.
  if (out->IsEmpty()) ResolveTimeVariable(&info.time, name, out);
}

namespace {

Text BitRateText(int32_t v) {
  // Adding 512 rounds to the nearest kilobit: 128000 gives 125, and 1048575, the last value on
  // this path, gives 1024.
  if (v < 1048576) return Printf("%dkb/s", (v + 512) / 1024);
  return Printf("%0.1lfmb/s", (v + 52428.8) / 1048576);
}

bool AskInt(IPlayer* player, const char* name, int32_t* value) {
  Text key = Narrow(name);
  return player->GetInt(key.Chars(), value) == 0;
}

}  // namespace

void ResolveInfoVariable(const void* record, const Text& name, Text* out) {
  // A cast from void does not adjust the address, so the record must point at the IPlayer part of
  // the object. The const is removed because the property calls need a non-const player.
  IPlayer* player = const_cast<IPlayer*>(static_cast<const IPlayer*>(record));
  *out = Text();
  if (!player) return;
  int32_t v = 0;
  if (Same(name, "format")) {
    Text value;
    // The name goes to the player as the template spells it, while the comparison above ignores
    // case.
    if (player->GetString(name.Chars(), &value) == 0) *out = value;
  } else if (Same(name, "channels")) {
    if (player->GetInt(name.Chars(), &v) != 0) return;
    *out = v == 1   ? Narrow("mono")
           : v == 2 ? Narrow("stereo")
           : v == 4 ? Narrow("quadrophonic")
                    : Printf("%d channels", v);
  } else if (Same(name, "samplerate")) {
    if (player->GetInt(name.Chars(), &v) == 0) *out = Printf("%dHz", v);
  } else if (Same(name, "bitrate")) {
    // Asks in order of preference and stops at the first property the player answers; an answered
    // 0 counts as an answer.
    if (AskInt(player, "instantbitrate", &v) || AskInt(player, "bitrate", &v) || AskInt(player, "averagebitrate", &v))
      *out = BitRateText(v);
  } else if (Same(name, "instantbitrate") || Same(name, "averagebitrate")) {
    if (player->GetInt(name.Chars(), &v) == 0) *out = BitRateText(v);
  }
}

Text FormatTrackNumber(const Text& spec, const PlayerStatus& status) {
  // Widened before adding 1, so the largest 32-bit index does not overflow.
  int64_t track = status.count != 0 ? int64_t{status.index} + 1 : 0;
  NumberWidth w;
  ReadWidth(spec, "lld", &w);
  // The limit is 0 without a width, so the test also prevents a division by zero. Unlike the time
  // units, this keeps the low digits: track 1234 with width 2 shows as 34.
  if (w.width > 0) track %= w.limit;
  return Printf(w.format, static_cast<long long>(track));
}

}  // namespace TitleFormat
