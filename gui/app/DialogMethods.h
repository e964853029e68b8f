// The dialog methods of ":zimbrel" (OpenFiles, SavePlaylistFile) and what they decide, apart from
// the dialogs: the extension a saved playlist gets, and the addresses the open-URL panel keeps
// (newest first, in "url_0" ... of "zimbrel/player", their count in "NumURLs", never with a user
// name or password).
//
// Threading: the calling script's thread.
#pragma once

#include <utility>
#include <vector>

#include "framework/foundation/TArray.h"

#include "framework/foundation/TString.h"

struct ScriptCallContext;

namespace gui {

class QuarnGui;

struct GuiServices;

int OpenFilesMethod(ScriptCallContext* context);
int SavePlaylistFileMethod(ScriptCallContext* context);
int LoadPlaylistFileMethod(ScriptCallContext* context);
int BrowseForFolderMethod(ScriptCallContext* context);

// The open-files dialog with no calling window; the chosen files queued to the playlist. False
// when the dialog could not be made.
bool ShowOpenFiles(QuarnGui& gui, GuiServices& services, const TString<unsigned short>& playlist);
void AppendFilterLines(const char16_t* first, const std::vector<TString<unsigned short>>& all,
                       const std::vector<std::pair<TString<unsigned short>, std::vector<TString<unsigned short>>>>& lines,
                       TArray<TString<unsigned short>>* pairs);

// The path with the filter's extension (a pattern "*.m3u" gives ".m3u") when the file's own name
// holds no '.'; else the path unchanged.
TString<unsigned short> SavePathWithExtension(const TString<unsigned short>& path,
                                              const TString<unsigned short>& pattern);
// The address without the user name and password of its authority.
TString<unsigned short> WithoutCredentials(const TString<unsigned short>& url);
// The remembered addresses, newest first.
std::vector<TString<unsigned short>> RememberedUrls();
// The panel's "Open URL": the address (without credentials) moves to the front of the remembered
// ones and is queued to playlist "default" with the add-file flags.
void OpenUrl(QuarnGui& gui, const TString<unsigned short>& typed);

}  // namespace gui
