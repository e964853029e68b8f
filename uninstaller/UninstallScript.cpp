/*
 * Writes uninstall scripts and reads them back, with one set of character rules for both sides.
 * The writer checks all arguments of a line before it appends any of it, and Bytes adds the mark
 * and splits each character into two bytes. Reading goes the other way: ParseUninstallScript
 * checks the mark, joins the bytes into characters, has SplitWords cut them into words, and then
 * collects commands by their fixed number of arguments. A problem found while splitting gives no
 * commands at all, so a script is never run in part because of it.
 */
#include "uninstaller/UninstallScript.h"

#include "framework/foundation/TextCompare.h"

namespace {

constexpr char16_t kMark = 0xFEFF;
constexpr char16_t kQuote = u'"';

bool IsControl(unsigned c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
// A tab is not a separator but is a control character, so a script with a tab in it is refused.
bool IsSeparator(unsigned c) { return c == u' ' || c == u'\n' || c == u'\r'; }

struct CommandWord {
  const char16_t* word;
  ScriptCommandKind kind;
  // How many words after the command word belong to it; the parser relies on this count alone.
  size_t arguments;
};
constexpr CommandWord kCommands[] = {
    {u"del", ScriptCommandKind::kDel, 1},
    {u"rd", ScriptCommandKind::kRd, 1},
    {u"regdelete", ScriptCommandKind::kRegDelete, 3},
    {u"regrevert", ScriptCommandKind::kRegRevert, 3},
};

bool SameWithoutCase(const TString<unsigned short>& text, const char16_t* word) {
  int i = 0;
  for (; word[i]; ++i)
    if (i >= text.Length() || FoldTextCase(text[i]) != FoldTextCase(static_cast<unsigned short>(word[i])))
      return false;
  // Both must end together: for the word del, neither de nor dell matches.
  return i == text.Length();
}

const CommandWord* CommandOf(const TString<unsigned short>& word) {
  for (const CommandWord& c : kCommands)
    if (SameWithoutCase(word, c.word)) return &c;
  return nullptr;
}

struct Word {
  TString<unsigned short> text;
};

// The words of the text after the mark, or the first problem that makes the script unreadable.
ScriptProblem SplitWords(const char16_t* text, size_t length, std::vector<Word>* words) {
  // Each turn skips one separator or takes one whole word: del "a b" gives the two words del and a
  // b. An empty quoted stretch gives an empty word, which the registry commands need for an empty
  // value name.
  size_t i = 0;
  while (i < length) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    // A word: bare up to the next separator, or one quoted stretch standing alone.
    std::u16string chars;
    Word word;
    if (text[i] == kQuote) {
      const size_t start = ++i;
      while (i < length && text[i] != kQuote) ++i;
      if (i == length) return ScriptProblem::kOpenQuote;
      chars.assign(text + start, i - start);
      ++i;
      // A closing quote must be followed by a separator or the end; otherwise "a"b would read as
      // two words with nothing between them.
      if (i < length && !IsSeparator(text[i])) return ScriptProblem::kStrayQuote;
    } else {
      const size_t start = i;
      while (i < length && !IsSeparator(text[i])) {
        if (text[i] == kQuote) return ScriptProblem::kStrayQuote;
        ++i;
      }
      chars.assign(text + start, i - start);
    }
    // This also covers quoted stretches, so a line feed between quotes makes the script unreadable
    // although it does not end the word.
    for (char16_t c : chars)
      if (IsControl(c)) return ScriptProblem::kControlCharacter;
    word.text = TString<unsigned short>(W(chars.c_str()), static_cast<int>(chars.size()));
    words->push_back(word);
  }
  return ScriptProblem::kNone;
}

}  // namespace

bool IsScriptSafe(const TString<unsigned short>& text) {
  for (int i = 0; i < text.Length(); ++i)
    if (text[i] == kQuote || IsControl(text[i])) return false;
  return true;
}

bool IsRootWord(const TString<unsigned short>& text) {
  // The root is written without quotes, so an empty one would vanish and move the key path into
  // its place.
  if (text.IsEmpty()) return false;
  for (int i = 0; i < text.Length(); ++i) {
    const unsigned c = text[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

void UninstallScriptWriter::Word(const char16_t* word) { m_text += word; }

void UninstallScriptWriter::Quoted(const TString<unsigned short>& text) {
  // The leading blank separates the argument from whatever stands before it, so callers add none.
  m_text += u" \"";
  m_text.append(reinterpret_cast<const char16_t*>(text.Chars()), static_cast<size_t>(text.Length()));
  m_text += u'"';
}

bool UninstallScriptWriter::Del(const TString<unsigned short>& path) {
  if (!IsScriptSafe(path)) return false;
  Word(u"del");
  Quoted(path);
  m_text += u'\n';
  ++m_count;
  return true;
}

bool UninstallScriptWriter::Rd(const TString<unsigned short>& path) {
  if (!IsScriptSafe(path)) return false;
  Word(u"rd");
  Quoted(path);
  m_text += u'\n';
  ++m_count;
  return true;
}

bool UninstallScriptWriter::Registry(bool created, const TString<unsigned short>& root,
                                     const TString<unsigned short>& key, const TString<unsigned short>& value) {
  // All three are checked before the first append, so a refusal leaves no half line in the script.
  if (!IsRootWord(root) || !IsScriptSafe(key) || !IsScriptSafe(value)) return false;
  // The blank is part of the word here because the root follows bare, without the one Quoted would
  // add.
  Word(created ? u"regdelete " : u"regrevert ");
  m_text.append(reinterpret_cast<const char16_t*>(root.Chars()), static_cast<size_t>(root.Length()));
  Quoted(key);
  Quoted(value);
  m_text += u'\n';
  ++m_count;
  return true;
}

std::string UninstallScriptWriter::Bytes() const {
  std::string out;
  out.reserve(2 + m_text.size() * 2);
  for (char16_t c : std::u16string(1, kMark) + m_text) {
    // Low byte first: the mark U+FEFF becomes FF FE, and the letter d becomes 64 00.
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

ParsedScript ParseUninstallScript(const std::string& bytes) {
  ParsedScript parsed;
  // The casts matter where char is signed: there the byte 0xFF would compare as -1 and the mark
  // would never be found.
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE) {
    parsed.problem = ScriptProblem::kNoMark;
    return parsed;
  }
  // The rest as 16-bit characters; an odd last byte is no character.
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  std::vector<Word> words;
  parsed.problem = SplitWords(text.data(), text.size(), &words);
  if (parsed.problem != ScriptProblem::kNone) return parsed;
  for (size_t i = 0; i < words.size();) {
    const CommandWord* command = CommandOf(words[i].text);
    if (!command) {
      ++i;
      continue;
    }
    // The last argument stands at i + arguments and must be inside the list: a del at index 0 of a
    // single word gives 1 >= 1 and ends the walk.
    if (i + command->arguments >= words.size()) break;
    ScriptCommand taken{command->kind, {}};
    // Arguments are taken by position, without a look at their text, so a path that reads just del
    // is not mistaken for a command.
    for (size_t a = 1; a <= command->arguments; ++a) taken.arguments.push_back(words[i + a].text);
    parsed.commands.push_back(std::move(taken));
    // Steps over the command and its arguments: 2 words for del and rd, 4 for the registry
    // commands.
    i += command->arguments + 1;
  }
  return parsed;
}

const char* ScriptProblemText(ScriptProblem problem) {
  switch (problem) {
    case ScriptProblem::kNone:
      return "none";
    case ScriptProblem::kNoMark:
      return "it does not begin with the byte-order mark";
    case ScriptProblem::kOpenQuote:
      return "a quoted word is not closed";
    case ScriptProblem::kStrayQuote:
      return "a quote stands inside a word";
    case ScriptProblem::kControlCharacter:
      return "a word holds a control character";
  }
  return "unknown";
}
