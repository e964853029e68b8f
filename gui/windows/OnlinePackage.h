// OnlinePackage: the packages the online window shows, on disk. The welcome package "Welcome.zip"
// ships beside the program; the online-content package "Online.zip" is downloaded into the
// program's data folder (<user data folder>/Team Zimbrel/<program>), which only this user may enter.
//
// A refresh fetches the download address into a temporary of its own in that folder (a new file
// with a name nobody else holds, so two refreshes at once never write into one file), puts it on
// the disk, and checks that it opens as an archive. Only then is it renamed over "Online.zip" in
// one step: whoever opens "Online.zip" meanwhile gets the old package or the new one, never a
// half-written or missing file. Any failure (the fetch, an abort, a file that is not an archive)
// removes the temporary and leaves "Online.zip" as it was.
//
// Threading: any thread; a refresh runs on its caller's thread and stops when the abort event is
// signalled.
//
// Ownership: the stream, the abort event and the progress listener are the caller's.
#pragma once

#include <string>

#include "framework/IQorObject.h"
#include "ioworks/archives/IArchive.h"
#include "platform/Waitable.h"

class INetFetchProgress;
class INetStream;

namespace gui {

inline constexpr char kWelcomePackage[] = "Welcome.zip";
inline constexpr char kOnlinePackage[] = "Online.zip";
// What a download's temporary is named: this, then six characters of its own.
inline constexpr char kOnlineDownloadPrefix[] = "OnlineNew.zip.";

// The folder the online-content package lives in (a refresh makes it, owner-only, when missing);
// empty when there is no data folder.
std::string OnlinePackageFolder();

// The package at path opened as an archive; null when it is missing or not an archive.
QorPtr<IArchive> OpenArchiveFile(const std::string& path);

enum class OnlineRefresh {
  kReplaced,      // "Online.zip" is the package just downloaded
  kFetchFailed,   // the fetch failed or was aborted
  kNotAnArchive,  // the download arrived whole but does not open as an archive
  kNoFolder,      // the folder or a temporary in it could not be made
  kNotReplaced,   // the rename over "Online.zip" failed
};

// Fetches url with stream (its proxy and lookup carry over) into folder/"Online.zip" as above.
OnlineRefresh RefreshOnlinePackage(INetStream* stream, const char* url, const std::string& folder,
                                   platform::Waitable* abortEvent, INetFetchProgress* progress);

}  // namespace gui
