/*
 * Maps file extensions to MIME types, writes and removes application entries, and edits the user's
 * list of default applications. The type lookup reads mime/globs2 in the user's data folder and
 * then in the other data folders, keeping the heaviest matches. A change of the defaults reads the
 * list, splits it into lines, edits the default group, joins the lines and compares; unchanged
 * text is not written. Both kinds of file are written by ReplaceText, which swaps in a finished
 * temporary file. No state is kept between calls.
 */
#include "platform/DesktopApplications.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/File.h"
#include "platform/SpecialFolders.h"

namespace platform {
namespace desktop {

namespace {

// The files read here are a few hundred kilobytes at most (the MIME database's globs are about
// 100 KiB); the cap bounds what a damaged or hostile file could make us read.
constexpr size_t kMaxTextBytes = size_t{4} << 20;
constexpr char kDefaultGroup[] = "[Default Applications]";

// The whole file, or false (with errno ENOENT for a missing one).
bool ReadText(const std::string& path, std::string* text) {
  NativeFile file;
  if (!file.Open(path.c_str(), kFileRead, FileCreate::OpenExisting, FileHint::Sequential)) return false;
  int64_t size = file.Size();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxTextBytes) return false;
  // The extra byte gives an empty file a non-empty buffer and lets growth since Size show: a file
  // at the cap that has grown yields one byte too many and is refused.
  std::string bytes(static_cast<size_t>(size) + 1, '\0');
  size_t got = 0;
  if (!file.Read(&bytes[0], bytes.size(), &got) || got > kMaxTextBytes) return false;
  bytes.resize(got);
  *text = bytes;
  return true;
}

// "a.list" gives ".", "/a.list" gives "/" and "/x/a.list" gives "/x".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Writes text under path through a temporary file in the same folder and a rename, so the old
// text stays whole until the new one is complete.
bool ReplaceText(const std::string& path, const std::string& text, unsigned mode) {
  const std::string folder = FolderOf(path);
  if (!MakePrivateFolders(folder.c_str())) return false;
  NativeFile out;
  std::string temp;
  // Without a slash, npos + 1 wraps to 0 and the whole path serves as the name.
  size_t slash = path.rfind('/');
  if (!CreateUniqueFile(folder, "." + path.substr(slash + 1) + ".", &out, &temp)) return false;
  size_t written = 0;
  // Permissions, contents and flush come before the rename, so the final name does not lead to a
  // half-written file or one with the wrong mode.
  bool ok = SetFilePermissions(temp.c_str(), mode) && out.Write(text.data(), text.size(), &written) && out.Flush();
  // Close stands first so that && cannot skip it after an earlier failure.
  ok = out.Close() && ok;
  ok = ok && MovePath(temp.c_str(), path.c_str(), true);
  if (!ok) {
    // The clean-up may overwrite errno, which should still tell why the write failed.
    int saved = errno;
    DeletePath(temp.c_str());
    errno = saved;
    return false;
  }
  // The new text is already in place, so the outcome of the folder sync does not change the
  // answer.
  SyncFolder(folder.c_str());
  return true;
}

// The carriage return counts as a blank, so lines ending in CR LF compare like those ending in LF.
std::string Trimmed(const std::string& s) {
  const char* blanks = " \t\r";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// Folds only A to Z, whatever the locale; other bytes must match exactly.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Keeps empty parts: "a;b;" gives "a", "b" and "", and an empty text gives one empty part. Join
// with the same separator therefore restores the text exactly, and FirstEntry can count on a first
// part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string Join(const std::vector<std::string>& parts, char separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) text += separator;
    text += parts[i];
  }
  return text;
}

// One glob line of the database: "weight:type:glob[:flags]".
struct Glob {
  int weight;
  std::string type;
  std::string pattern;
  bool caseSensitive;
};

bool ParseGlob(const std::string& line, Glob* glob) {
  if (line.empty() || line[0] == '#') return false;
  std::vector<std::string> fields = Split(line, ':');
  // At most three digits keep the weight within 0 to 999, so atoi below cannot overflow.
  if (fields.size() < 3 || fields[0].empty() || fields[0].size() > 3 ||
      fields[0].find_first_not_of("0123456789") != std::string::npos)
    return false;
  glob->weight = atoi(fields[0].c_str());
  glob->type = fields[1];
  glob->pattern = fields[2];
  glob->caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
  return !glob->type.empty();
}

// The lines of a text without their LF, and whether the last one had one.
struct Lines {
  std::vector<std::string> lines;
  bool finalNewline = false;
};

Lines SplitLines(const std::string& text) {
  Lines out;
  if (text.empty()) return out;
  out.lines = Split(text, '\n');
  out.finalNewline = text.back() == '\n';
  // Split leaves an empty part after a final LF; it is dropped here and remembered in the flag, so
  // "a\n" and "a" are both one line and JoinLines can give back either.
  if (out.finalNewline) out.lines.pop_back();
  return out;
}

std::string JoinLines(const Lines& in) {
  std::string text = Join(in.lines, '\n');
  if (!in.lines.empty() && in.finalNewline) text += '\n';
  return text;
}

bool IsGroupHeader(const std::string& line) {
  std::string t = Trimmed(line);
  return !t.empty() && t[0] == '[';
}

bool IsBlank(const std::string& line) { return Trimmed(line).empty(); }

// The line index of the group's header, or -1; the group runs to the next header.
int FindGroup(const Lines& in, const char* header) {
  for (size_t i = 0; i < in.lines.size(); ++i)
    if (Trimmed(in.lines[i]) == header) return static_cast<int>(i);
  return -1;
}

int GroupEnd(const Lines& in, int header) {
  size_t i = static_cast<size_t>(header) + 1;
  while (i < in.lines.size() && !IsGroupHeader(in.lines[i])) ++i;
  return static_cast<int>(i);
}

// The line of key in the group, or -1.
int FindKey(const Lines& in, int header, const std::string& key) {
  for (int i = header + 1; i < GroupEnd(in, header); ++i) {
    const std::string& line = in.lines[static_cast<size_t>(i)];
    size_t equals = line.find('=');
    // A commented-out line such as "#audio/x=a" is passed over even though it has an equals sign.
    // The first matching line wins.
    if (Trimmed(line).compare(0, 1, "#") != 0 && equals != std::string::npos && Trimmed(line.substr(0, equals)) == key)
      return i;
  }
  return -1;
}

// The value's entries without id, in the value's own spelling.
std::string WithoutEntry(const std::string& value, const std::string& id) {
  std::vector<std::string> entries = Split(value, ';');
  entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const std::string& e) { return Trimmed(e) == id; }),
                entries.end());
  return Join(entries, ';');
}

bool HasEntries(const std::string& value) {
  for (const std::string& e : Split(value, ';'))
    if (!Trimmed(e).empty()) return true;
  return false;
}

std::string FirstEntry(const std::string& value) { return Trimmed(Split(value, ';')[0]); }

void AddDefault(Lines& in, const std::string& id, const std::string& type) {
  int header = FindGroup(in, kDefaultGroup);
  if (header < 0) {
    // No blank line before the new group: taking it back then leaves the text as it was.
    in.lines.push_back(kDefaultGroup);
    in.finalNewline = true;
    header = static_cast<int>(in.lines.size()) - 1;
  }
  int line = FindKey(in, header, type);
  if (line >= 0) {
    std::string& text = in.lines[static_cast<size_t>(line)];
    size_t equals = text.find('=');
    std::string value = text.substr(equals + 1);
    // Leaving the line untouched lets ChangeDefaultApplications see equal texts and skip the
    // write.
    if (FirstEntry(value) == id) return;
    // The id moves to the front and the others keep their order: adding a to "t=b;a;" gives
    // "t=a;b;".
    text = text.substr(0, equals + 1) + id + ";" + WithoutEntry(value, id);
    return;
  }
  // After the group's last line that is not blank, so blank lines before the next group stay there.
  int at = GroupEnd(in, header);
  while (at > header + 1 && IsBlank(in.lines[static_cast<size_t>(at) - 1])) --at;
  in.lines.insert(in.lines.begin() + at, type + "=" + id + ";");
  // The new line is now the last of the text, so it ends with an LF even if the former last line
  // did not.
  if (at == static_cast<int>(in.lines.size()) - 1) in.finalNewline = true;
}

void RemoveDefault(Lines& in, const std::string& id, const std::string& type) {
  int header = FindGroup(in, kDefaultGroup);
  if (header < 0) return;
  int line = FindKey(in, header, type);
  if (line < 0) return;
  std::string& text = in.lines[static_cast<size_t>(line)];
  size_t equals = text.find('=');
  std::string value = WithoutEntry(text.substr(equals + 1), id);
  // Other applications still handle the type, so the key stays for them.
  if (HasEntries(value)) {
    text = text.substr(0, equals + 1) + value;
    return;
  }
  // With no entry left the key goes, and the header follows if only blank lines remain below it. A
  // comment line counts as content and keeps the group.
  in.lines.erase(in.lines.begin() + line);
  for (int i = header + 1; i < GroupEnd(in, header); ++i)
    if (!IsBlank(in.lines[static_cast<size_t>(i)])) return;
  in.lines.erase(in.lines.begin() + header);
}

bool OnlyBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Where a rewrite of path goes: the file a link leads to, so the link stays a link.
std::string WriteTarget(const std::string& path) {
  struct stat st;
  // lstat examines the link itself; stat would follow it and S_ISLNK could not be true.
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string target(resolved);
  free(resolved);
  return target;
}

}  // namespace

// The extension comes without its dot. Weights compete across all folders, so a heavier glob in a
// later folder beats a lighter one in the user's own; types of equal weight stay in the order
// found, without duplicates. A folder whose database cannot be read is skipped.
std::vector<std::string> MimeTypesOfExtension(const std::string& extension) {
  std::vector<std::string> types;
  if (extension.empty()) return types;
  const std::string wanted = "*." + extension;
  int best = -1;
  std::vector<std::string> folders;
  const std::string home = UserDataDir();
  if (!home.empty()) folders.push_back(home);
  for (const std::string& dir : DataDirs()) folders.push_back(dir);
  for (const std::string& folder : folders) {
    std::string text;
    if (!ReadText(folder + "/mime/globs2", &text)) continue;
    for (const std::string& line : SplitLines(text).lines) {
      Glob glob;
      if (!ParseGlob(line, &glob)) continue;
      if (glob.caseSensitive ? glob.pattern != wanted : !EqualNoCase(glob.pattern, wanted)) continue;
      // A heavier match discards the lighter ones: after weight 50, a glob of weight 80 starts the
      // list again. Starting from -1 lets weight 0 count.
      if (glob.weight > best) {
        best = glob.weight;
        types.clear();
      }
      if (glob.weight == best && std::find(types.begin(), types.end(), glob.type) == types.end())
        types.push_back(glob.type);
    }
  }
  return types;
}

// Applies two layers in order: quoting for the command line, then the escapes of an entry's string
// value, because a reader undoes the string escapes first. So $x becomes "\$x" and is stored as
// "\\$x", quotes included.
bool QuoteExecArgument(const std::string& argument, std::string* out) {
  if (argument.empty() || !out) return false;
  bool reserved = false;
  for (unsigned char c : argument) {
    // Control characters are refused before strchr is asked, which would also find a null byte, as
    // the terminator of its list.
    if (c < 0x20 || c == 0x7F) return false;
    if (strchr(" \"'\\><~|&;$*?#()`", c)) reserved = true;
  }
  std::string quoted = reserved ? "\"" : "";
  for (char c : argument) {
    if (reserved && strchr("\"`$\\", c)) quoted += '\\';
    quoted += c;
    // A percent sign starts a field code in an Exec line, so a literal one is doubled, quoted or
    // not.
    if (c == '%') quoted += '%';
  }
  if (reserved) quoted += '"';
  *out = EscapeEntryString(quoted);
  return true;
}

std::string EscapeEntryString(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The id is appended as it stands, so it must carry any suffix the file name needs.
std::string ApplicationEntryPath(const std::string& id) {
  const std::string home = UserDataDir();
  return home.empty() ? std::string() : home + "/applications/" + id;
}

bool WriteApplicationEntry(const std::string& id, const std::string& text) {
  const std::string path = ApplicationEntryPath(id);
  return !path.empty() && ReplaceText(path, text, 0644);
}

bool RemoveApplicationEntry(const std::string& id) {
  const std::string path = ApplicationEntryPath(id);
  if (path.empty()) return false;
  // An entry that is already gone counts as removed, so the call can be repeated.
  return DeletePath(path.c_str()) || errno == ENOENT;
}

std::string DefaultApplicationsPath() {
  const std::string config = AppDataDir();
  return config.empty() ? std::string() : config + "/mimeapps.list";
}

// Works on the text alone and touches no file. Additions run before removals, so a type named in
// both lists ends up without id.
std::string EditDefaultApplications(const std::string& text, const std::string& id, const std::vector<std::string>& add,
                                    const std::vector<std::string>& remove) {
  Lines lines = SplitLines(text);
  for (const std::string& type : add) AddDefault(lines, id, type);
  for (const std::string& type : remove) RemoveDefault(lines, id, type);
  return JoinLines(lines);
}

bool ChangeDefaultApplications(const std::string& id, const std::vector<std::string>& add,
                               const std::vector<std::string>& remove) {
  const std::string path = DefaultApplicationsPath();
  if (path.empty()) return false;
  std::string old;
  if (!ReadText(path, &old)) {
    // ENOENT leaves the edit to start from an empty text, so the first default creates the list.
    if (errno != ENOENT) return false;
    old.clear();
  }
  const std::string edited = EditDefaultApplications(old, id, add, remove);
  if (edited == old) return true;
  const std::string target = WriteTarget(path);
  // A list with nothing but blanks left is deleted instead of being kept as an empty file.
  if (OnlyBlank(edited)) return DeletePath(target.c_str()) || errno == ENOENT;
  struct stat st;
  // The rename puts a new file in place of the old one, so the old permission bits are carried
  // over; a new list is readable and writable by its owner only.
  const unsigned mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
  return ReplaceText(target, edited, mode);
}

}  // namespace desktop
}  // namespace platform
