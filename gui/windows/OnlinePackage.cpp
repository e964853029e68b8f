#include "gui/windows/OnlinePackage.h"

#include "framework/foundation/QorClient.h"
#include "framework/foundation/TFile.h"
#include "platform/File.h"
#include "platform/SpecialFolders.h"
#include "stream/INetStream.h"

namespace gui {

namespace {

// The temporary of one download: removed when it goes unless it was renamed into place.
class DownloadFile {
 public:
  explicit DownloadFile(const std::string& folder) {
    if (!platform::CreateUniqueFile(folder, kOnlineDownloadPrefix, &m_native, &m_path)) m_path.clear();
  }
  ~DownloadFile() {
    m_native.Close();
    if (!m_path.empty()) platform::DeletePath(m_path.c_str());
  }
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  bool IsMade() const { return !m_path.empty(); }
  const std::string& Path() const { return m_path; }
  // The bytes fetched are on the disk before the file is judged and renamed.
  bool Flush() { return m_native.Flush(); }
  // After a successful rename the file is the package, no longer this temporary.
  bool MoveTo(const std::string& target) {
    m_native.Close();
    if (!platform::MovePath(m_path.c_str(), target.c_str(), true)) return false;
    m_path.clear();
    return true;
  }

 private:
  platform::NativeFile m_native;
  std::string m_path;
};

// Fetches url into the temporary through a file of the framework's own kind (FetchToFile's).
bool Fetch(INetStream* stream, const char* url, DownloadFile& into, platform::Waitable* abortEvent,
           INetFetchProgress* progress) {
  TFile file;
  if (!file.Open(into.Path().c_str(), kFileModeWrite | kFileModeOpenExisting)) return false;
  const int64_t answer = stream->FetchToFile(url, &file, abortEvent, progress, nullptr, nullptr);
  file.Close();
  // An abort answers an error; a download that came whole just before it is kept.
  return answer >= 0 && into.Flush();
}

}  // namespace

std::string OnlinePackageFolder() { return platform::ProgramDataDir(); }

QorPtr<IArchive> OpenArchiveFile(const std::string& path) {
  QorPtr<IArchive> archive;
  if (platform::PathKind(path.c_str()) != platform::kPathFile ||
      QorClient::CreateInstance(CLSID_IoWorksModule, IID_Archive, archive.Out(), nullptr) != kOk || !archive ||
      !archive->OpenA(path.c_str()))
    return QorPtr<IArchive>();
  return archive;
}

OnlineRefresh RefreshOnlinePackage(INetStream* stream, const char* url, const std::string& folder,
                                   platform::Waitable* abortEvent, INetFetchProgress* progress) {
  if (!stream || !url || folder.empty() || !platform::MakePrivateFolders(folder.c_str()))
    return OnlineRefresh::kNoFolder;
  DownloadFile download(folder);
  if (!download.IsMade()) return OnlineRefresh::kNoFolder;
  if (!Fetch(stream, url, download, abortEvent, progress)) return OnlineRefresh::kFetchFailed;
  if (!OpenArchiveFile(download.Path())) return OnlineRefresh::kNotAnArchive;
  if (!download.MoveTo(folder + "/" + kOnlinePackage)) return OnlineRefresh::kNotReplaced;
  platform::SyncFolder(folder.c_str());
  return OnlineRefresh::kReplaced;
}

}  // namespace gui
