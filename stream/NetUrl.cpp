/*
 * Splits URL text into its parts, checks text before it goes into a request or command, and
 * resolves a reference against a base URL. ParseUrl does not reject text: a bad port is marked
 * with kBadPort and the caller has to look for it, while unwanted characters are found only by a
 * separate IsCleanUrl call. ResolveReference returns text, not parts, so its result goes through
 * ParseUrl again before use. Escapes stay as they are until UnescapeUrl is called.
 */
#include "stream/NetUrl.h"

#include <string>

#include "framework/foundation/PathUtils.h"
#include "stream/NetText.h"

namespace {

using nettext::IsBlank;
using nettext::Slice;

bool IsAuthorityEnd(char c) { return c == '\0' || c == '/' || c == '?' || c == '#'; }

// The text without leading and trailing blanks and tabs: [*begin, *end).
void Trim(const char* text, const char** begin, const char** end) {
  const char* b = text;
  while (IsBlank(*b)) ++b;
  const char* e = b;
  while (*e) ++e;
  while (e > b && IsBlank(e[-1])) --e;
  *begin = b;
  *end = e;
}

// Past "://" (the three characters from the ':' on), never past the end.
const char* SkipSchemeSeparator(const char* colon, const char* end) {
  // Counts characters without comparing them. When the text has no ':', colon equals end and
  // nothing is skipped, so the whole text becomes the scheme and the host stays empty.
  const char* p = colon;
  for (int i = 0; i < 3 && p < end; ++i) ++p;
  return p;
}

// The first '@' before the authority ends, or null.
const char* UserInfoEnd(const char* from, const char* end) {
  for (const char* p = from; p < end && !IsAuthorityEnd(*p); ++p)
    if (*p == '@') return p;
  return nullptr;
}

int32_t ParsePort(const char* from, const char* to) {
  if (from == to) return kBadPort;
  int32_t port = 0;
  for (const char* p = from; p < to; ++p) {
    if (*p < '0' || *p > '9') return kBadPort;
    port = port * 10 + (*p - '0');
    // Tested after each digit, so a long row of digits is refused before port can overflow. An
    // empty port and port 0 are refused too.
    if (port > 65535) return kBadPort;
  }
  return port == 0 ? kBadPort : port;
}

// A scheme: a letter, then letters, digits, '+', '-' or '.', up to a ':'.
bool HasScheme(const char* begin, const char* end) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (begin == end || !letter(*begin)) return false;
  for (const char* p = begin + 1; p < end; ++p) {
    if (*p == ':') return true;
    if (!letter(*p) && !(*p >= '0' && *p <= '9') && *p != '+' && *p != '-' && *p != '.') return false;
  }
  return false;
}

// A path that begins with '/' without its "." and ".." segments (a ".." at the root stays at the root).
std::string WithoutDotSegments(const std::string& path) {
  // Each segment carries its leading '/'. For "/a/b/../c", out grows to "/a/b", the ".." cuts it
  // back to "/a", and "/c" makes it "/a/c". A dot segment at the very end leaves a '/', so
  // "/a/b/.." gives "/a/".
  std::string out;
  size_t at = 0;
  while (at < path.size()) {
    size_t next = path.find('/', at + 1);
    std::string segment = path.substr(at, next == std::string::npos ? std::string::npos : next - at);
    at = next == std::string::npos ? path.size() : next;
    bool last = at == path.size();
    if (segment == "/." || segment == "/..") {
      if (segment == "/.." && !out.empty()) out.erase(out.rfind('/'));
      if (last) out += '/';
      continue;
    }
    out += segment;
  }
  return out.empty() ? std::string("/") : out;
}

// The path part of a path text (up to '?' or '#') without dot segments, with the rest kept.
std::string Normalised(const std::string& path) {
  size_t split = path.find_first_of("?#");
  // Dots in a query or fragment are data, so only the part before the split is normalised.
  if (split == std::string::npos) return WithoutDotSegments(path);
  return WithoutDotSegments(path.substr(0, split)) + path.substr(split);
}

}  // namespace

NetUrl ParseUrl(const char* text) {
  NetUrl url;
  if (!text) return url;
  const char *begin, *end;
  Trim(text, &begin, &end);

  const char* colon = begin;
  while (colon < end && *colon != ':') ++colon;
  url.scheme = Slice(begin, colon);
  const char* p = SkipSchemeSeparator(colon, end);

  if (const char* at = UserInfoEnd(p, end)) {
    const char* split = p;
    while (split < at && *split != ':') ++split;
    url.hasUser = true;
    url.user = Slice(p, split);
    if (split < at) {
      url.hasPassword = true;
      url.password = Slice(split + 1, at);
    }
    p = at + 1;
  }

  const char* hostEnd = p;
  while (hostEnd < end && *hostEnd != '/' && *hostEnd != ':') ++hostEnd;
  url.host = Slice(p, hostEnd);
  p = hostEnd;

  if (p < end && *p == ':') {
    const char* portEnd = ++p;
    while (portEnd < end && *portEnd != '/') ++portEnd;
    url.port = ParsePort(p, portEnd);
    p = portEnd;
  }
  // The character after the authority is the '/' that begins the path.
  if (p < end) ++p;
  // The path is kept without its leading '/' but with its query and fragment; ResolveReference
  // puts the '/' back.
  url.path = Slice(p, end);
  return url;
}

bool IsCleanUrl(const char* text) {
  if (!text) return false;
  const char *begin, *end;
  Trim(text, &begin, &end);
  for (const char* p = begin; p < end; ++p) {
    // The unsigned value keeps bytes from 0x80 up from comparing as negative and being refused as
    // control characters. Blanks and tabs around the text are allowed, since ParseUrl trims them
    // as well.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c <= ' ' || c == 0x7F) return false;
  }
  return true;
}

// Works by length, not up to the terminator, so that a zero byte inside the text is found.
// UnescapeUrl can produce one from "%00", so the check belongs after the unescaping.
bool IsCleanCommandText(const char* text, int length) {
  for (int i = 0; i < length; ++i)
    if (text[i] == '\r' || text[i] == '\n' || text[i] == '\0') return false;
  return true;
}

TString<char> UnescapeUrl(const char* text) {
  TString<char> out;
  int length = text ? TextLength(text) : 0;
  char* w = out.GetBuffer(length);
  if (!w) return out;
  int n = 0;
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    // "%%" is tried before the hexadecimal form, so "%%41" becomes "%41" and not "%A". A '%' that
    // begins neither form is copied unchanged, and "a%20b+c" becomes "a b c".
    if (c == '%' && text[i + 1] == '%') {
      w[n++] = '%';
      ++i;
    } else if (c == '%' && HexDigitValue(text[i + 1]) != kNotHex && HexDigitValue(text[i + 2]) != kNotHex) {
      w[n++] = static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      w[n++] = c == '+' ? ' ' : c;
    }
  }
  w[n] = '\0';
  out.Resize(n + 1);
  return out;
}

TString<char> WithoutUserInfo(const char* url) {
  TString<char> out;
  if (!url) return out;
  const char* slashes = url;
  while (*slashes && !(slashes[0] == '/' && slashes[1] == '/')) ++slashes;
  if (!*slashes) return TString<char>(url);
  const char* authority = slashes + 2;
  const char* end = authority;
  while (*end) ++end;
  const char* at = UserInfoEnd(authority, end);
  if (!at) return TString<char>(url);
  out.Assign(url, static_cast<int>(authority - url));
  out += at + 1;
  return out;
}

bool SchemeIs(const NetUrl& url, const char* scheme) { return CompareText(url.scheme.Chars(), scheme, false) == 0; }

TString<char> ResolveReference(const NetUrl& base, const char* reference) {
  const char *begin, *end;
  Trim(reference ? reference : "", &begin, &end);
  const std::string ref(begin, end);
  if (HasScheme(begin, end)) return TString<char>(ref.c_str());
  const std::string scheme(base.scheme.Chars());
  if (ref.compare(0, 2, "//") == 0) return TString<char>((scheme + ":" + ref).c_str());

  // The base's user and password are left out here; a caller that wants them to go along must add
  // them itself.
  std::string origin = scheme + "://" + base.host.Chars();
  if (base.port != kNoPort) origin += ":" + std::to_string(base.port);
  // base's path, with its leading '/' and without its query and fragment.
  std::string basePath = "/" + std::string(base.path.Chars());
  // The query goes first, since a '/' inside it would mislead the rfind below.
  basePath.erase(std::min(basePath.find_first_of("?#"), basePath.size()));
  std::string path;
  // An empty or fragment-only reference stays on the same document, so the base's query is kept
  // and only its fragment is replaced.
  if (ref.empty() || ref[0] == '#') {
    path = "/" + std::string(base.path.Chars());
    path.erase(std::min(path.find('#'), path.size()));
    path += ref;
  } else if (ref[0] == '?') {
    path = basePath + ref;
  } else if (ref[0] == '/') {
    path = ref;
  } else {
    // The reference replaces what follows the last '/': "/dir/page" with "img/a" gives
    // "/dir/img/a".
    path = basePath.substr(0, basePath.rfind('/') + 1) + ref;
  }
  return TString<char>((origin + Normalised(path)).c_str());
}
