// The PLS loader: an INI file with the section "playlist" holding
// "NumberOfEntries" and, for each entry n from 1, "file<n>" with, when
// "CachedInfo" is not 0 or "Version" is 2 or more, "length<n>" (whole
// seconds, -1 for a stream), "title<n>" and "artist<n>". Names are matched
// without regard to case; values are read whole ("#" is part of a title), so
// files written by other programs read as their authors meant.
//
// "NumberOfEntries" is outside data: it is held to the file's size (every
// entry takes at least a byte), so a damaged count cannot make the reader
// ask for billions of keys.
#include "core/playlistfiles/PlaylistFileText.h"
#include "core/playlistfiles/PlaylistLoaderBase.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/ini/IIniFile.h"

namespace {

const char kSection[] = "Playlist";
const char kDetectMark[] = "[playlist]";

// A new INI parser that reads values whole, counted once; null when the
// service cannot be had.
IIniFile* NewIniParser() {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_IniFile, &made, nullptr) != kOk || !made) return nullptr;
  IIniFile* ini = static_cast<IIniFile*>(made);
  ini->SetValueRule(IniValueRule::kWhole);
  return ini;
}

// The parser closes its file before it goes, so it never writes to a file
// the caller has taken back.
struct IniHolding {
  IIniFile* ini;
  ~IniHolding() {
    if (!ini) return;
    ini->Close();
    ini->Release();
  }
};

TString<char> Key(const char* name, int n) {
  TString<char> key;
  key.Format("%s%d", name, n);
  return key;
}

bool GetText(IIniFile* ini, const char* name, int n, TString<unsigned short>* out) {
  TString<char> value;
  if (ini->GetString(kSection, Key(name, n).Chars(), value) < 0) return false;
  out->AssignA(value.Chars(), value.Length());
  return true;
}

class PlsPlaylistLoader final : public PlaylistLoaderBase {
 public:
  PlsPlaylistLoader() : PlaylistLoaderBase(u"*.pls", "PLS Playlist Files", 0x200) {}

  // The header anywhere, also as the file's whole content.
  int Detect(TFile* file) override {
    PlaylistFileContent content(file);
    return content.Status() >= 0 && ContentHolds(content, kDetectMark) ? 1 : 0;
  }

  int Read(TFile* file, PlaylistItemInfoList* out) override {
    if (!out) return kErrInvalidParameter;
    uint64_t size = 0;
    int rc = PlaylistFileSize(file, &size);
    if (rc < 0) return rc;
    IniHolding holding{NewIniParser()};
    IIniFile* ini = holding.ini;
    if (!ini) return kErrLibraryMissing;
    if (ini->Open(file) < 0) return kErrReadFailed;
    out->Clear();
    int32_t count = 0;
    ini->GetLong(kSection, "NumberOfEntries", &count);
    if (count < 0) count = 0;
    if (static_cast<uint64_t>(count) > size) count = static_cast<int32_t>(size);
    int32_t flag = 0;
    const bool extended = (ini->GetLong(kSection, "CachedInfo", &flag) >= 0 && flag != 0) ||
                          (ini->GetLong(kSection, "Version", &flag) >= 0 && flag >= 2);
    const TString<unsigned short> folder = PlaylistFolderOf(file);
    for (int32_t n = 1; n <= count; ++n) {
      TString<unsigned short> location;
      if (!GetText(ini, "file", n, &location)) continue;
      PlaylistItemInfo* r = out->AppendNew();
      if (!r) return kErrOutOfMemory;
      r->SetUrl(UrlOfLocation(folder, location));
      if (!extended) continue;
      int32_t seconds = 0;
      if (ini->GetLong(kSection, Key("length", n).Chars(), &seconds) >= 0) SetLengthFromFile(r, seconds);
      TString<unsigned short> text;
      if (GetText(ini, "title", n, &text)) r->SetTitle(text);
      if (GetText(ini, "artist", n, &text)) r->SetArtist(text);
    }
    return out->Count();
  }

  int Write(TFile* file, const PlaylistItemInfoList& records, bool extended, bool relative) override {
    if (!file) return kErrInvalidParameter;
    IniHolding holding{NewIniParser()};
    IIniFile* ini = holding.ini;
    if (!ini) return kErrLibraryMissing;
    int rc = ini->SetLong(kSection, "NumberOfEntries", records.Count());
    if (rc >= 0 && extended) rc = ini->SetLong(kSection, "CachedInfo", 1);
    if (rc >= 0 && extended) rc = ini->SetLong(kSection, "Version", 2);
    const TString<unsigned short> folder = PlaylistFolderOf(file);
    for (int i = 0; i < records.Count() && rc >= 0; ++i)
      rc = WriteEntry(ini, records[i], i + 1, folder, extended, relative);
    if (rc < 0) return rc;
    if (ini->SaveAs(file) < 0) return kErrDiskFull;
    return records.Count();
  }

 private:
  static int WriteEntry(IIniFile* ini, const PlaylistItemInfo& r, int n, const TString<unsigned short>& folder,
                        bool extended, bool relative) {
    int rc = ini->SetString(kSection, Key("file", n).Chars(), OneLine(LocationOfUrl(r.url, folder, relative)).Chars());
    if (rc < 0 || !extended) return rc;
    int32_t seconds = 0;
    if (WholeSeconds(r, &seconds))
      rc = ini->SetLong(kSection, Key("length", n).Chars(), seconds);
    else if (LengthUnknown(r))
      rc = ini->SetLong(kSection, Key("length", n).Chars(), -1);
    if (rc >= 0 && r.Has(kItemHasTitle))
      rc = ini->SetString(kSection, Key("title", n).Chars(), OneLine(r.title).Chars());
    if (rc >= 0 && r.Has(kItemHasArtist))
      rc = ini->SetString(kSection, Key("artist", n).Chars(), OneLine(r.artist).Chars());
    return rc;
  }
};

PlsPlaylistLoader g_pls;

}  // namespace

IPlaylistLoader& PlsLoader() { return g_pls; }
