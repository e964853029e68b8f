// NetUrl: the parts of a stream URL, the checks a URL must pass before anything is sent, and the
// text forms derived from a URL (unescaped FTP paths, the Referer of a redirect).
//
// Parsing never fails: scheme up to the first ':', then "://" skipped; user information only from
// the authority (the text before the first '/', '?' or '#'), up to its first '@': user name up to the
// first ':', password after it; host up to the next '/' or ':'; a decimal port after ':'; the path
// after the next character, without its leading '/'. So "http://a/x@b/y" names host a and path
// "x@b/y".
//
// Threading: pure functions over their arguments.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"

// No port given: the scheme's default applies.
constexpr int32_t kNoPort = -1;
// A port text that is not a number from 1 to 65535.
constexpr int32_t kBadPort = -2;

struct NetUrl {
  TString<char> scheme;
  TString<char> user;  // empty without user information
  TString<char> password;
  bool hasUser = false;
  bool hasPassword = false;
  TString<char> host;
  int32_t port = kNoPort;  // or kBadPort
  TString<char> path;      // without its leading '/'
};

NetUrl ParseUrl(const char* text);

// True when the text (after its leading and trailing blanks and tabs) holds no blank, no control
// character and no DEL: such a URL could change the lines of a request it is written into.
bool IsCleanUrl(const char* text);
// True when the text holds no CR, LF or NUL in its first length bytes: text that goes into one FTP
// command line.
bool IsCleanCommandText(const char* text, int length);

// "%%" gives '%', '%' and two hexadecimal digits (either case) that byte, '+' a blank; every other
// character is kept. The result may hold any byte, NUL included (its length tells).
TString<char> UnescapeUrl(const char* text);

// The URL without its user information (the text after "//" up to and including the first '@' of the
// authority), as a Referer may show it.
TString<char> WithoutUserInfo(const char* url);

// The absolute URL a reference leads to from the URL base (a redirect's Location). A reference with a
// scheme is already absolute; "//host/path" takes base's scheme; "/path" base's scheme and authority;
// any other ("path", "../path", "?query", "") is merged with base's path. The resulting path loses its
// "." and ".." segments, never above its root. User information of base is not carried over.
TString<char> ResolveReference(const NetUrl& base, const char* reference);

// Scheme compared without case.
bool SchemeIs(const NetUrl& url, const char* scheme);
