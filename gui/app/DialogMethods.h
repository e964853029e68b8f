// The dialog methods of ":zimbrel" (OpenFiles, SavePlaylistFile) and what they decide, apart from
// the dialogs: the extension a saved playlist gets, and the addresses the open-URL panel keeps
// (newest first, in "url_0" ... of "zimbrel/player", their count in "NumURLs", never with a user
// name or password).
//
// Threading: the calling script's thread.
#pragma once

#include <vector>

#include "framework/foundation/TString.h"

struct ScriptCallContext;

namespace gui {

class QuarnGui;

int OpenFilesMethod(ScriptCallContext* context);
int SavePlaylistFileMethod(ScriptCallContext* context);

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
