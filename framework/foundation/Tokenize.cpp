/*
 * Splits 8-bit and 16-bit text into trimmed tokens through one template, so both widths follow the
 * same rules and only the character sets differ. A single pass tests each character as an escape,
 * then as a quote, then, outside quotes, as an end or a separator; endToken cuts out the running
 * token whenever one closes.
 */
#include "framework/foundation/Tokenize.h"

namespace {

const char kHashSemicolon[] = {'#', ';'};
const char kBlanks[] = {' ', '\t'};
const char kBlanksQuote[] = {' ', '\t', '"'};
const char kNulLf[] = {'\0', '\n'};
const char kQuote[] = {'"'};
const char kSlashes[] = {'/', '\\'};
const char kBackslash[] = {'\\'};

const unsigned short kHashW[] = {'#'};
const unsigned short kEqualsW[] = {'='};
const unsigned short kKeyValueTrimW[] = {' ', '\t', '"', '\n', '\r'};
const unsigned short kNulLfW[] = {0, '\n'};
const unsigned short kBackslashW[] = {'\\'};
const unsigned short kQuoteW[] = {'"'};
const unsigned short kBlankW[] = {' '};
const unsigned short kNulW[] = {0};

template <typename C>
bool InSet(const C* set, int count, C c) {
  for (int i = 0; i < count; ++i)
    if (set[i] == c) return true;
  return false;
}

template <typename C, typename Config>
int TokenizeT(const C* text, int length, const Config& cfg, StringArray<C>& tokens) {
  if (!text) return 0;
  tokens.RemoveAll();
  int start = -1;         // start of the current token, -1 while none
  bool inQuotes = false;
  int sinceClose = 0;     // 2 at a closing quote, lowered at each later character
  int i = 0;
  auto endToken = [&](int end) {
    if (start < 0) return;
    // For "a b" c, start is 1 and the quote closes at 4; the blank at 5 calls this with end 5,
    // lowered to 4, which leaves a b.
    if (sinceClose == 1) --end;  // drop the closing quote just before the end
    int b = start, e = end;
    while (b < e && InSet(cfg.trim, cfg.trimCount, text[b])) ++b;
    while (e > b && InSet(cfg.trim, cfg.trimCount, text[e - 1])) --e;
    tokens.Append(text + b, e - b);
    start = -1;
  };
  for (;; ++i) {
    // Lowered before the length test, so a closing quote that is the last character of the text is
    // still dropped by the final endToken.
    if (sinceClose > 0) --sinceClose;
    if (length >= 0 && i >= length) break;
    C c = text[i];
    if (InSet(cfg.escape, cfg.escapeCount, c)) {
      // The escaped character is passed over only if it lies before the terminator or the given
      // length, so the pair cannot carry i past either.
      if (length < 0 ? text[i + 1] != 0 : i + 1 < length) ++i;
      continue;
    }
    if (InSet(cfg.quote, cfg.quoteCount, c)) {
      if (inQuotes)
        sinceClose = 2;
      else if (start < 0)
        start = i + 1;
      inQuotes = !inQuotes;
      continue;
    }
    if (!inQuotes) {
      if (InSet(cfg.lineEnd, cfg.lineEndCount, c) || InSet(cfg.comment, cfg.commentCount, c)) break;
      if (InSet(cfg.separators, cfg.separatorCount, c)) {
        // A run of separators gives no empty tokens, because start is already -1 after the first.
        endToken(i);
        continue;
      }
    } else if (length < 0 && c == 0) {
      break;  // an unclosed quote still ends at the terminator
    }
    if (start < 0) start = i;
  }
  endToken(i);
  return tokens.Count();
}

}  // namespace

const TokenizerConfig TokenizerConfig::ForLibraryConfig = {
    {kHashSemicolon, 2, kBlanks, 2, kBlanksQuote, 3, kNulLf, 2, nullptr, 0, kQuote, 1}};
// Escapes are tested before separators, so the backslash in kSlashes never separates here.
const TokenizerConfig TokenizerConfig::ForPathSegments = {
    {nullptr, 0, kSlashes, 2, kBlanks, 2, kNulLf, 2, kBackslash, 1, kQuote, 1}};
const TokenizerConfigW TokenizerConfigW::ForKeyValueLines = {
    {kHashW, 1, kEqualsW, 1, kKeyValueTrimW, 5, kNulLfW, 2, kBackslashW, 1, kQuoteW, 1}};
const TokenizerConfigW TokenizerConfigW::ForCommandLine = {
    {nullptr, 0, kBlankW, 1, nullptr, 0, kNulW, 1, nullptr, 0, kQuoteW, 1}};

int Tokenize(const char* text, int length, const TokenizerConfig& config, StringArray<char>& tokens) {
  return TokenizeT(text, length, config, tokens);
}

int TokenizeW(const unsigned short* text, int length, const TokenizerConfigW& config,
              StringArray<unsigned short>& tokens) {
  return TokenizeT(text, length, config, tokens);
}
