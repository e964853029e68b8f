/*
 * Turns the bytes, locations and lengths of playlist files into records' values and back, for the
 * loaders to share. On reading, PlaylistFileContent locks the whole file in memory for its own
 * lifetime, and the location and length helpers fill the records from the text found there. On
 * writing, the reverse helpers produce one-line text, which goes out through a fixed order:
 * rewind, write, then cut off what is left of an older, longer content. Failures come back as
 * negative codes, and the size limit is checked before a file is loaded.
 */
#include "core/playlistfiles/PlaylistFileText.h"

#include <cmath>
#include <cstring>

#include "core/common/ConsoleLevels.h"
#include "core/playlistfiles/IPlaylistLoader.h"
#include "core/playlistfiles/PlaylistPaths.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr uint64_t kByteOrderMarkSize = 3;
const unsigned short kFileScheme[] = {'f', 'i', 'l', 'e', ':', '/', '/', 0};
constexpr int kFileSchemeLength = 7;

bool IsBlank(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool Contains(const TString<unsigned short>& text, const char* what) {
  const int n = TextLength(what);
  for (int i = 0; i + n <= text.Length(); ++i) {
    int k = 0;
    while (k < n && text[i + k] == static_cast<unsigned char>(what[k])) ++k;
    if (k == n) return true;
  }
  return false;
}

}  // namespace

// The status is set to the failure that an early return would mean, so each return leaves the
// right answer: a null file keeps kErrInvalidParameter, later failures kErrReadFailed.
PlaylistFileContent::PlaylistFileContent(TFile* file) : m_status(kErrInvalidParameter) {
  if (!file) return;
  m_status = kErrReadFailed;
  m_reader = *file;
  uint64_t size = 0;
  if (PlaylistFileSize(&m_reader, &size) < 0) return;
  if (m_reader.Seek(0, TFile::kFromStart) < 0 || !m_reader.LockData(&m_data, &m_size)) {
    // A null m_data tells the destructor that there is no lock to release.
    m_data = nullptr;
    m_size = 0;
    return;
  }
  // The size is checked again on what was really locked. Content that is too large stays locked
  // here, and the destructor releases it.
  m_status = m_size <= kMaxPlaylistFileBytes ? kOk : kErrReadFailed;
}

PlaylistFileContent::~PlaylistFileContent() {
  if (m_data) m_reader.ReleaseData();
}

uint64_t PlaylistFileContent::TextStart() const {
  return m_size >= kByteOrderMarkSize && std::memcmp(m_data, kByteOrderMark, kByteOrderMarkSize) == 0
             ? kByteOrderMarkSize
             : 0;
}

int PlaylistFileSize(TFile* file, uint64_t* size) {
  if (!file) return kErrInvalidParameter;
  return file->IsOpen() && file->GetSize(size) && *size <= kMaxPlaylistFileBytes ? kOk : kErrReadFailed;
}

// Ignores case. The bound on the position keeps each comparison inside the content, so the bytes
// need no terminating zero.
bool ContentHolds(const PlaylistFileContent& content, const char* mark) {
  const uint64_t length = static_cast<uint64_t>(TextLength(mark));
  for (uint64_t at = 0; at + length <= content.Size(); ++at)
    if (CompareText(content.Bytes() + at, mark, false, static_cast<int>(length)) == 0) return true;
  return false;
}

// Counts first, so that a list with nothing to refuse is neither copied nor reported. The order of
// the kept records is unchanged, and the count is returned even when no console log can be made.
int SkipRefusedRecords(PlaylistItemInfoList* records, TFile* file) {
  int refused = 0;
  for (const PlaylistItemInfo& r : *records) refused += r.CanBeAdded() ? 0 : 1;
  if (refused == 0) return 0;
  PlaylistItemInfoList kept;
  kept.Reserve(records->Count() - refused);
  for (const PlaylistItemInfo& r : *records)
    if (r.CanBeAdded()) kept.Append(r);
  records->Swap(kept);
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, &made, nullptr) == kOk && made) {
    IConsoleLog* log = static_cast<IConsoleLog*>(made);
    TString<unsigned short> path;
    if (file) file->GetPath(path);
    log->Printf(kConsoleWarning, W(u"Warning: %d entries of the playlist \"%s\" have no URL and were skipped.\n"),
                refused, path.Chars());
    log->Release();
  }
  return refused;
}

TString<unsigned short> PlaylistFolderOf(TFile* file) {
  TString<unsigned short> path;
  if (file) file->GetPath(path);
  return ExtractDirectory(path.Chars());
}

TString<unsigned short> UrlOfLocation(const TString<unsigned short>& folder, const TString<unsigned short>& location) {
  // "://" anywhere in the location makes it a URL that is kept as it stands; anything else is
  // taken as a path.
  if (Contains(location, "://")) return location;
  TString<unsigned short> url(kFileScheme);
  url += JoinPath(folder, location);
  return url;
}

TString<unsigned short> LocationOfUrl(const TString<unsigned short>& url, const TString<unsigned short>& folder,
                                      bool relative) {
  if (CompareTextW(url.Chars(), kFileScheme, false, kFileSchemeLength) != 0) return url;
  const TString<unsigned short> path = url.Mid(kFileSchemeLength);
  return relative ? MakeRelativePath(folder, path) : path;
}

// Unlike LocationOfUrl, keeps the scheme before the relative path. UrlOfLocation returns such a
// result unchanged, because it holds "://".
TString<unsigned short> RelativeFileUrl(const TString<unsigned short>& url, const TString<unsigned short>& folder) {
  if (CompareTextW(url.Chars(), kFileScheme, false, kFileSchemeLength) != 0) return url;
  TString<unsigned short> relative(kFileScheme);
  relative += MakeRelativePath(folder, url.Mid(kFileSchemeLength));
  return relative;
}

TString<char> OneLine(const TString<unsigned short>& text) {
  int begin = 0, end = text.Length();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  TString<unsigned short> line;
  unsigned short* out = line.GetBuffer(end - begin);
  if (!out) return TString<char>();
  // Each inner CR or LF becomes one blank, so a title holding "a", CR, LF, "b" gets two blanks and
  // cannot split the line it is written on.
  for (int i = begin; i < end; ++i) out[i - begin] = text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  return TString<char>(line);
}

bool WholeSeconds(const PlaylistItemInfo& info, int32_t* seconds) {
  if (!info.Has(kItemHasDuration | kItemHasDurationType)) return false;
  const DurationType type = info.GetDurationType();
  if (type != DurationType::kEstimate && type != DurationType::kVerified) return false;
  // NaN would fail both range comparisons below and reach the integer cast, which is undefined for
  // it.
  if (std::isnan(info.duration)) return false;
  // Rounded half up, then cut toward zero; held inside 32 bits.
  const double rounded = std::trunc(static_cast<double>(info.duration) + 0.5);
  *seconds = rounded >= 2147483647.0 ? INT32_MAX : rounded <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(rounded);
  return true;
}

bool LengthUnknown(const PlaylistItemInfo& info) {
  if (!info.Has(kItemHasDurationType)) return false;
  const DurationType type = info.GetDurationType();
  return type == DurationType::kUnknown || type == DurationType::kInfinite;
}

// A negative length sets only the type, which LengthUnknown recognises, so the M3U writer puts out
// -1 again. Zero counts as a known length.
void SetLengthFromFile(PlaylistItemInfo* info, int32_t seconds) {
  if (seconds < 0) {
    info->SetDurationType(DurationType::kUnknown);
    return;
  }
  info->SetDuration(static_cast<float>(seconds));
  info->SetDurationType(DurationType::kEstimate);
}

int RewindForWriting(TFile* file) {
  if (!file) return kErrInvalidParameter;
  return file->Seek(0, TFile::kFromStart) < 0 ? kErrDiskFull : kOk;
}

// Must follow the last write directly, since the file position marks the new end: 300 bytes
// written over 500 leave 200 to cut.
int CutAfterWriting(TFile* file) {
  // Only a file that held more than was written needs cutting (a memory
  // block of fixed size cannot be cut, and need not be when it was filled).
  if (file->BytesLeft() == 0) return kOk;
  return file->Truncate() < 0 ? kErrDiskFull : kOk;
}

int WriteWholeFile(TFile* file, const void* bytes, uint64_t size) {
  int rc = RewindForWriting(file);
  if (rc < 0) return rc;
  uint64_t written = 0;
  // A short write counts as failure, and the old tail is then not cut. With size 0 nothing is
  // written and the cut alone empties the file.
  if (size > 0 && (!file->Write(bytes, size, &written) || written != size)) return kErrDiskFull;
  return CutAfterWriting(file);
}
