#pragma once
// DesktopApplications: what the desktop knows of applications and file types, as its shared
// conventions keep it: the MIME types its database gives a file-name extension, the application
// entries (".desktop" files) in the user's data folder, and the user's default application for each
// MIME type (the list "mimeapps.list" in the user's configuration folder).
//
// Threading: any thread; every call reads the environment and the files afresh. Two writers of the
// same file in different processes are not serialised (the desktop's own tools do not lock either):
// each rewrite replaces the whole file at once, so a reader sees the old or the new text, never half.
//
// Files: entries live in <UserDataDir>/applications/<id>; the defaults in <AppDataDir>/mimeapps.list.
// Both are written to a temporary file in the same folder, flushed and renamed over the old one (a
// default list that is a link is written where the link leads, so the link stays); missing folders
// are made owner-only. A new entry gets mode 0644 (the desktop reads it), a new default list 0600; an
// existing list keeps its mode. Texts are UTF-8.

#include <string>
#include <vector>

namespace platform {
namespace desktop {

// The MIME types whose glob in the desktop's database is exactly "*.<extension>" (without regard to
// ASCII case unless the glob is marked case-sensitive), those of the highest weight found, each once,
// in the order the database lists them. The database is every "mime/globs2" below UserDataDir and
// DataDirs. None when no glob names the extension or no database can be read.
std::vector<std::string> MimeTypesOfExtension(const std::string& extension);

// One argument of an entry's Exec line, as the entry format wants it: as it is when it holds no
// reserved character, else in double quotes with '"', '`', '$' and '\' escaped; '%' doubled either
// way; then the string escapes of the format applied ('\' written "\\"). False, with *out untouched,
// for an empty argument or one holding a control character (which no launcher passes on intact).
bool QuoteExecArgument(const std::string& argument, std::string* out);
// A string value of the entry format: '\', newline, tab and carriage return written as escapes.
std::string EscapeEntryString(const std::string& text);

// <UserDataDir>/applications/<id>; empty when there is no data folder.
std::string ApplicationEntryPath(const std::string& id);
// Writes (or replaces) the entry; false when it could not be written (the old one then stays).
bool WriteApplicationEntry(const std::string& id, const std::string& text);
// Deletes the entry; true also when there was none.
bool RemoveApplicationEntry(const std::string& id);

// <AppDataDir>/mimeapps.list; empty when there is no configuration folder.
std::string DefaultApplicationsPath();
// The text of a default list with id made the first default of each type of `add` (a type without a
// line gets one at the end of the group "[Default Applications]", which is appended when missing)
// and taken out of the defaults of each type of `remove`: a line left without entries goes, then the
// group when no line is left in it. Every other byte stays as it was, so adding and then removing the
// same types gives back the text that was there before (unless id was already listed).
std::string EditDefaultApplications(const std::string& text, const std::string& id, const std::vector<std::string>& add,
                                    const std::vector<std::string>& remove);
// EditDefaultApplications on the user's list, written back only when it changes; a list left with
// nothing but blank lines is deleted. False when the list could not be read or written.
bool ChangeDefaultApplications(const std::string& id, const std::vector<std::string>& add,
                               const std::vector<std::string>& remove);

}  // namespace desktop
}  // namespace platform
