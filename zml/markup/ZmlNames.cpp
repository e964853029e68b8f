/*
 * Compares names by folding both sides one character at a time, and decides from a "language" list
 * whether an element applies. ZmlSkipsForLanguage reads the attribute, has ZmlSplitLanguages cut
 * it into words, and tests them with ZmlSameName against the definition's language.
 */
#include "zml/markup/ZmlNames.h"

#include "framework/foundation/TextCompare.h"
#include "framework/foundation/Tokenize.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/ZmlValues.h"

namespace {

const unsigned short kSeparators[] = {',', ' ', '\t'};
const unsigned short kTrim[] = {' ', '\t'};
const unsigned short kLineEnds[] = {0, '\n'};
const unsigned short kEscape[] = {'\\'};
const unsigned short kQuote[] = {'"'};
const TokenizerConfigW kLanguageListConfig = {
    {nullptr, 0, kSeparators, 3, kTrim, 2, kLineEnds, 2, kEscape, 1, kQuote, 1}};

}  // namespace

bool ZmlSameName(const unsigned short* a, const unsigned short* b) {
  static const unsigned short kEmpty[] = {0};
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  for (;; ++a, ++b) {
    if (FoldTextCase(*a) != FoldTextCase(*b)) return false;
    // Tested after the comparison, so a shorter text fails at its NUL and neither pointer runs
    // past its end.
    if (!*a) return true;
  }
}

bool ZmlStartsWithName(const unsigned short* text, const char* prefix) {
  if (!text) return !prefix || !*prefix;
  for (int i = 0; prefix && prefix[i]; ++i)
    if (!text[i] || FoldTextCase(text[i]) != FoldTextCase(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

int ZmlSplitLanguages(const unsigned short* text, StringArray<unsigned short>& out) {
  // Emptied before the null test, so no earlier results remain.
  out.RemoveAll();
  if (!text) return 0;
  TokenizeW(text, -1, kLanguageListConfig, out);
  // Separators in a row leave empty tokens; they name no language.
  for (int i = out.Count() - 1; i >= 0; --i)
    if (out[i].IsEmpty()) out.RemoveAt(i);
  return out.Count();
}

bool ZmlSkipsForLanguage(IXmlElement* child, IZmlInterfaceDefinition* definition) {
  const TString<unsigned short> list = ZmlAttributeText(child, "language");
  StringArray<unsigned short> words;
  // A list such as "," splits into empty tokens only, which are dropped, so the element stays.
  if (list.IsEmpty() || ZmlSplitLanguages(list.Chars(), words) == 0) return false;
  ParseOptions options;
  // Without a definition the options stay as constructed, and their language is compared.
  if (definition) definition->GetParseOptions(options);
  for (int i = 0; i < words.Count(); ++i)
    if (ZmlSameName(words[i].Chars(), options.language.Chars())) return false;
  return true;
}
