// UninstallScript: the text the first phase writes and the second phase runs. It is 16-bit
// little-endian text after the mark U+FEFF, one command per line, each line ended by one line feed:
//
//   del "<path>"                                       delete the file
//   rd "<path>"                                        remove the folder (after every other command)
//   regdelete <root> "<key path>" "<value name>"       delete the value, or with "" the key and its subkeys
//   regrevert <root> "<key path>" "<value name>"       put back the value the install step saved
//
// Reading splits the text into words at blanks, line feeds and carriage returns; a double quote
// begins or ends a quoted stretch, in which those belong to the word and the quotes do not (tabs are
// ordinary characters). Command words are compared without regard to case; a command takes its
// argument words and the walk goes on after them; any other word is passed over alone; a command
// whose arguments run past the end is not taken, and the walk ends there.
//
// A quote or a control character inside an argument would change the words the line reads as (a
// path holding `" del "` is two commands), so the writer refuses such an argument and the reader
// refuses the whole script that shows one: a word holding a control character, a quote anywhere but
// around a whole word, or a quoted stretch left open. The writer writes a root as one bare word of
// letters, digits and underscores.
//
// Threading: pure functions; a writer belongs to one thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "framework/foundation/TString.h"

enum class ScriptCommandKind { kDel, kRd, kRegDelete, kRegRevert };

struct ScriptCommand {
  ScriptCommandKind kind;
  // del and rd: the path; the registry commands: the root, the key path and the value name.
  std::vector<TString<unsigned short>> arguments;
};

// Whether text may stand in a script between quotes: no double quote and no control character
// (U+0000-U+001F, U+007F-U+009F).
bool IsScriptSafe(const TString<unsigned short>& text);
// Whether text is a root word: one or more letters, digits and underscores.
bool IsRootWord(const TString<unsigned short>& text);

class UninstallScriptWriter {
 public:
  // Each appends its line; false, with nothing appended, when an argument cannot stand in a script.
  bool Del(const TString<unsigned short>& path);
  bool Rd(const TString<unsigned short>& path);
  // regdelete when created (the package made the entry), else regrevert.
  bool Registry(bool created, const TString<unsigned short>& root, const TString<unsigned short>& key,
                const TString<unsigned short>& value);
  int CommandCount() const { return m_count; }
  // The script's bytes: the mark and the lines, little-endian.
  std::string Bytes() const;

 private:
  void Word(const char16_t* word);
  void Quoted(const TString<unsigned short>& text);
  std::u16string m_text;
  int m_count = 0;
};

enum class ScriptProblem { kNone, kNoMark, kOpenQuote, kStrayQuote, kControlCharacter };

struct ParsedScript {
  ScriptProblem problem = ScriptProblem::kNone;
  std::vector<ScriptCommand> commands;  // empty unless problem is kNone
};

// The commands of a script file's bytes (mark first).
ParsedScript ParseUninstallScript(const std::string& bytes);
// What a problem is, for the report of a refused script.
const char* ScriptProblemText(ScriptProblem problem);
