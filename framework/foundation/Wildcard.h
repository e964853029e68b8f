// Wildcard: case-insensitive matching of names against patterns such as
// "*.mp3". "*" matches any run of characters (none included), "?" any one
// character; every other pattern character matches itself without regard to
// case (ASCII and Latin-1 letters fold; in 8-bit UTF-8 text a Latin-1 letter
// is its two-byte sequence).
//
// Threading: pure functions on any thread. Neither text is written or kept.
//
// length: characters of the name to consider, or -1 for all of it up to its
// terminating zero (a zero before length also ends it). The pattern always
// runs to its terminating zero. Answers 0 when the name matches, 1 when it
// does not; the same pointer for both always matches, and a null pattern or
// name (but not both) does not.
#pragma once

int WildcardMatchW(const unsigned short* pattern, const unsigned short* name, int length);
int WildcardMatchA(const char* pattern, const char* name, int length);
