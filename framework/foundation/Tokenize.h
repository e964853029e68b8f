// Tokenize: the quote-aware tokenizer driven by a table of character sets.
//
// Pure functions of their arguments; the presets are constant. Tokens are
// handed back as new strings in the caller's array.
#pragma once

#include "framework/foundation/TArray.h"

// Six character sets, each a pointer and a count:
//   comment     outside quotes, ends the token and the whole text
//   separators  outside quotes, end the token
//   trim        removed from both ends of every token
//   line end    outside quotes, ends the token and the whole text
//   escape      the character and the one after it are passed over
//   quote       toggles quoting
template <typename C>
struct TokenizerSetsT {
  const C* comment;
  int commentCount;
  const C* separators;
  int separatorCount;
  const C* trim;
  int trimCount;
  const C* lineEnd;
  int lineEndCount;
  const C* escape;
  int escapeCount;
  const C* quote;
  int quoteCount;
};

struct TokenizerConfig : TokenizerSetsT<char> {
  // qorlib.conf lines: "#" and ";" comments, blanks separate, double quotes group.
  static const TokenizerConfig ForLibraryConfig;
  // Segments of a slash path; the backslash escapes, only the slash separates.
  static const TokenizerConfig ForPathSegments;
};

struct TokenizerConfigW : TokenizerSetsT<unsigned short> {
  // name = value lines of translation text.
  static const TokenizerConfigW ForKeyValueLines;
  // Command lines: only the blank separates (a tab belongs to its word), double quotes group, nothing
  // is trimmed, escaped or taken as a comment.
  static const TokenizerConfigW ForCommandLine;
};

// Answers the number of tokens. A null text answers 0 and leaves the array as
// it was; otherwise the array is emptied first. length -1 runs until a line-end
// character (every preset lists NUL as one).
int Tokenize(const char* text, int length, const TokenizerConfig& config, StringArray<char>& tokens);
int TokenizeW(const unsigned short* text, int length, const TokenizerConfigW& config,
              StringArray<unsigned short>& tokens);
