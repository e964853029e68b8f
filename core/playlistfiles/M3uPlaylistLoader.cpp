// The M3U loader: one location per line; with "#EXTM3U" first, an
// "#EXTINF:<seconds>,<title>" line describes the location that follows it.
//
// Reading: lines end at CR or LF (any run of them) and lose their leading
// blanks; "#EXTM3U" (any case) switches on the information lines for the
// rest of the file; without it "#EXTINF:" lines are comments like any other
// "#" line. A negative length ("#EXTINF:-1," for a stream) reads as a length
// not known. Every other non-empty line is a location.
//
// Writing: LF line ends. With extended, "#EXTM3U" first and, before each
// location, "#EXTINF:" with the length in whole seconds (-1 when the entry
// has no known length) and ",title" when the entry has a title; an entry
// that has neither gets no information line.
#include "core/playlistfiles/PlaylistFileText.h"
#include "core/playlistfiles/PlaylistLoaderBase.h"
#include "framework/foundation/PathUtils.h"

namespace {

const char kExtendedMark[] = "#EXTM3U";
const char kInfoMark[] = "#EXTINF:";
constexpr int kExtendedMarkLength = 7;
constexpr int kInfoMarkLength = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

bool StartsWith(const char* line, const char* end, const char* mark, int length) {
  return end - line >= length && CompareText(line, mark, false, length) == 0;
}

TString<unsigned short> Trimmed(const char* begin, const char* end) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  TString<unsigned short> text;
  text.AssignA(begin, static_cast<int>(end - begin));
  return text;
}

// A decimal integer as the runtime's integer conversion reads it: an
// optional sign, then digits; 0 without digits; held inside 32 bits.
const char* ReadInteger(const char* p, const char* end, int32_t* value) {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p)
    if (v <= INT32_MAX) v = v * 10 + (*p - '0');
  if (negative) v = -v;
  *value = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
  return p;
}

// "#EXTINF:" line (from after the colon): the length, and the title after
// the first comma that follows it.
void ReadInfo(const char* p, const char* end, PlaylistItemInfo* pending) {
  while (p < end && IsBlank(*p)) ++p;
  int32_t seconds = 0;
  p = ReadInteger(p, end, &seconds);
  SetLengthFromFile(pending, seconds);
  for (; p < end; ++p)
    if (*p == ',') {
      pending->SetTitle(Trimmed(p + 1, end));
      return;
    }
}

class M3uPlaylistLoader final : public PlaylistLoaderBase {
 public:
  M3uPlaylistLoader() : PlaylistLoaderBase(u"*.m3u", "M3U Playlist Files", 0) {}

  // Any text can be a list of locations.
  int Detect(TFile*) override { return 1; }

  int Read(TFile* file, PlaylistItemInfoList* out) override {
    if (!out) return kErrInvalidParameter;
    PlaylistFileContent content(file);
    if (content.Status() < 0) return content.Status();
    out->Clear();
    const TString<unsigned short> folder = PlaylistFolderOf(file);
    const char* p = content.Bytes() + content.TextStart();
    const char* const end = content.Bytes() + content.Size();
    bool extended = false;
    PlaylistItemInfo pending;
    while (p < end) {
      while (p < end && IsLineEnd(*p)) ++p;
      const char* line = p;
      while (p < end && !IsLineEnd(*p)) ++p;
      const char* lineEnd = p;
      while (line < lineEnd && IsBlank(*line)) ++line;
      if (line == lineEnd) continue;
      if (StartsWith(line, lineEnd, kExtendedMark, kExtendedMarkLength)) {
        extended = true;
      } else if (extended && StartsWith(line, lineEnd, kInfoMark, kInfoMarkLength)) {
        ReadInfo(line + kInfoMarkLength, lineEnd, &pending);
      } else if (*line != '#') {
        pending.SetUrl(UrlOfLocation(folder, Trimmed(line, lineEnd)));
        if (!out->Append(pending)) return kErrOutOfMemory;
        // An information line describes only the location after it.
        pending.flags &= ~static_cast<uint32_t>(kItemPresenceMask);
      }
    }
    return out->Count();
  }

  int Write(TFile* file, const PlaylistItemInfoList& records, bool extended, bool relative) override {
    if (!file) return kErrInvalidParameter;
    const TString<unsigned short> folder = PlaylistFolderOf(file);
    TString<char> text;
    if (extended) text += "#EXTM3U\n";
    for (const PlaylistItemInfo& r : records) {
      if (extended) WriteInfo(text, r);
      text += OneLine(LocationOfUrl(r.url, folder, relative));
      text += "\n";
    }
    int rc = WriteWholeFile(file, text.Chars(), static_cast<uint64_t>(text.Length()));
    return rc < 0 ? rc : records.Count();
  }

 private:
  static void WriteInfo(TString<char>& text, const PlaylistItemInfo& r) {
    int32_t seconds = 0;
    const bool known = WholeSeconds(r, &seconds);
    const bool titled = r.Has(kItemHasTitle);
    if (!known && !titled && !LengthUnknown(r)) return;
    text.AppendFormat("%s%d", kInfoMark, known ? seconds : -1);
    if (titled) text.AppendFormat(",%s", OneLine(r.title).Chars());
    text += "\n";
  }
};

M3uPlaylistLoader g_m3u;

}  // namespace

IPlaylistLoader& M3uLoader() { return g_m3u; }
