// The XPL loader: the system's own playlist format, an XML document
//
//   <?xpl version=1.0?>
//   <xpl>
//     <Entry>
//       <URL>..</URL> <Title>..</Title> <Artist>..</Artist>
//       <Duration_Type>Estimate|Verified|Unknown|Infinite</Duration_Type>
//       <Duration>213.5</Duration>
//       <Token Name="genre">jazz</Token> ...
//       <ScanCompletedness>ScanInadvisable|BasicScan|CompleteScan|Unreadable</ScanCompletedness>
//     </Entry> ...
//   </xpl>
//
// in which each element of an entry is written when its field is present.
// The saved default playlist is one, so whatever an entry holds comes back
// from it: every duration type and scan state is written by its name, and
// text is written so that it reads back unchanged: "&", "<" and ">" as
// entity references; line breaks and other control characters, and the
// blanks at either end of a text, as character references (readers trim and
// fold such white space otherwise, the writer lays a text with line breaks
// out on lines of its own, and a U+0000 would end the saved file). A token
// name, an attribute, carries no U+0000: it is written as U+FFFD.
// Numbers are written with the system's own formatter ("%lf": a "." before
// the fraction, trailing zeros dropped) and read in that form, whatever the
// locale.
//
// Reading matches element names without regard to case and trims each text
// of the white space a pretty-printing editor puts around it before its
// references are decoded. A "Duration" is read only under a known
// "Duration_Type". "URL" texts are kept as written (relative "file://"
// locations are not resolved).
//
// Files are written as 16-bit text (UTF-16 after its mark); Detect finds the
// "<?xpl " instruction in 8-bit and in 16-bit files.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/playlistfiles/PlaylistFileText.h"
#include "core/playlistfiles/PlaylistLoaderBase.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TextCompare.h"
#include "framework/foundation/Tokenize.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/xml/IXmlDocument.h"

namespace {

using Text = TString<unsigned short>;

const char kInstruction[] = "xpl";
const char kRootName[] = "xpl";
const char kEntry[] = "Entry";
const char kUrl[] = "URL";
const char kTitle[] = "Title";
const char kArtist[] = "Artist";
const char kDurationType[] = "Duration_Type";
const char kDuration[] = "Duration";
const char kToken[] = "Token";
const char kTokenName[] = "Name";
const char kScanState[] = "ScanCompletedness";
const char16_t kVersionText[] = u"version=1.0";
// The writer's layout: a line per element, tabs for depth.
constexpr uint32_t kWriteFlags = kXmlModeBreaks;

const char kDetectMark[] = "<?xpl ";
constexpr int kDetectMarkLength = 6;

bool IsBlank(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A counted document from the XML service; null when it cannot be had.
struct XmlHolding {
  IXmlDocument* doc = nullptr;
  XmlHolding() {
    void* made = nullptr;
    if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_XmlDocument, &made, nullptr) == kOk)
      doc = static_cast<IXmlDocument*>(made);
  }
  ~XmlHolding() {
    if (doc) doc->Release();
  }
  XmlHolding(const XmlHolding&) = delete;
  XmlHolding& operator=(const XmlHolding&) = delete;
};

// Writing ---------------------------------------------------------------------

void AppendAscii(std::u16string& out, const char* text) {
  for (; *text; ++text) out.push_back(static_cast<char16_t>(*text));
}

// The text as element content that any XML reader gives back unchanged.
Text ElementText(const Text& text) {
  const int n = text.Length();
  int lead = 0, trail = n;
  while (lead < n && IsBlank(text[lead])) ++lead;
  while (trail > lead && IsBlank(text[trail - 1])) --trail;
  std::u16string out;
  out.reserve(static_cast<size_t>(n) + 8);
  for (int i = 0; i < n; ++i) {
    const unsigned short c = text[i];
    if (c == '&') {
      AppendAscii(out, "&amp;");
    } else if (c == '<') {
      AppendAscii(out, "&lt;");
    } else if (c == '>') {
      AppendAscii(out, "&gt;");
    } else if ((c < 0x20 && c != '\t') || (IsBlank(c) && (i < lead || i >= trail))) {
      char reference[16];
      std::snprintf(reference, sizeof reference, "&#%u;", static_cast<unsigned>(c));
      AppendAscii(out, reference);
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return Text(W(out.c_str()), static_cast<int>(out.size()));
}

// The writer encodes an attribute's value itself; only U+0000 it cannot
// carry.
Text AttributeText(const Text& text) {
  Text out;
  unsigned short* d = out.GetBuffer(text.Length());
  for (int i = 0; d && i < text.Length(); ++i) d[i] = text[i] ? text[i] : 0xFFFD;
  return out;
}

bool AddText(IXmlElement* parent, const char* name, const Text& text) {
  return parent->InsertChild(name, ElementText(text).Chars(), kXmlElement, -1) != nullptr;
}

bool AddAscii(IXmlElement* parent, const char* name, const char* text) {
  Text wide;
  wide.AssignA(text);
  return parent->InsertChild(name, wide.Chars(), kXmlElement, -1) != nullptr;
}

// Unknown for a type the record does not name.
const char* WrittenDurationType(DurationType type) {
  const char* name = DurationTypeName(type);
  return *name ? name : DurationTypeName(DurationType::kUnknown);
}

bool AddEntry(IXmlElement* root, const PlaylistItemInfo& r, const Text& url) {
  // At the front, so each insertion is one step; the entries are added last
  // to first.
  IXmlElement* entry = root->InsertChild(kEntry, kXmlElement, 0);
  if (!entry || !AddText(entry, kUrl, url)) return false;
  if (r.Has(kItemHasTitle) && !AddText(entry, kTitle, r.title)) return false;
  if (r.Has(kItemHasArtist) && !AddText(entry, kArtist, r.artist)) return false;
  if (r.Has(kItemHasDurationType) && !AddAscii(entry, kDurationType, WrittenDurationType(r.GetDurationType())))
    return false;
  if (r.Has(kItemHasDuration)) {
    Text seconds;
    seconds.Format(W(u"%lf"), static_cast<double>(r.duration));
    if (!entry->InsertChild(kDuration, seconds.Chars(), kXmlElement, -1)) return false;
  }
  if (r.Has(kItemHasTokens)) {
    for (const TStringPair& token : r.tokens) {
      IXmlElement* t = entry->InsertChild(kToken, ElementText(token.value).Chars(), kXmlElement, -1);
      if (!t || !t->InsertAttribute(kTokenName, AttributeText(token.name).Chars(), -1)) return false;
    }
  }
  const char* scan = ScanStateName(r.GetScanState());
  if (r.Has(kItemHasScanState) && *scan && !AddAscii(entry, kScanState, scan)) return false;
  return true;
}

// Reading ---------------------------------------------------------------------

bool NameIs(IXmlElement* node, const char* name) {
  TString<char> own;
  node->GetName(own);
  return CompareText(own.Chars(), name, false) == 0;
}

// The node's text without the white space around it, references decoded.
Text TextOf(IXmlElement* node) {
  Text raw;
  node->GetText(raw);
  int begin = 0, end = raw.Length();
  while (begin < end && IsBlank(raw[begin])) ++begin;
  while (end > begin && IsBlank(raw[end - 1])) --end;
  Text decoded;
  node->DecodeEntities(decoded, raw.Mid(begin, end - begin));
  return decoded;
}

// A number in the fixed form at the start of the text; false when there is none.
bool ReadNumber(const Text& text, double* value) {
  std::string ascii;
  for (int i = 0; i < text.Length() && text[i] < 0x80; ++i) ascii.push_back(static_cast<char>(text[i]));
  const char* begin = ascii.data();
  std::from_chars_result r = std::from_chars(begin, begin + ascii.size(), *value);
  return r.ec == std::errc() && r.ptr != begin;
}

// A float of the duration: out of a float's range is an endless length.
float ToFloat(double v) {
  if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
    return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

template <typename Value>
bool MatchName(const Text& text, const char* const* names, int count, Value* out) {
  for (int i = 0; i < count; ++i)
    if (CompareTextWithA(text, names[i], TextCase::Ignore) == 0) {
      *out = static_cast<Value>(i + 1);
      return true;
    }
  return false;
}

const char* const kDurationTypes[] = {"Estimate", "Verified", "Unknown", "Infinite"};
const char* const kScanStates[] = {"ScanInadvisable", "BasicScan", "CompleteScan", "Unreadable"};

// The children of parent, first to last, each handed to visit and then taken
// out of the document (the document is the reader's own and goes after
// reading): a node's next sibling is found from the front of its parent's
// list, so walking from the front keeps every step short.
template <class Visit>
void ConsumeChildren(IXmlElement* parent, Visit visit) {
  for (IXmlElement* c = parent->GetChild(0, kXmlAnyKind); c;) {
    visit(c);
    IXmlElement* next = parent->GetNextSibling(c);
    parent->RemoveChild(c);
    c = next;
  }
}

// One "Entry" into a record (its children taken out as they are read);
// false when it has no "URL". The first element of each name counts; tokens
// in their order.
bool ReadEntry(IXmlElement* entry, PlaylistItemInfo* r) {
  enum Field { kUrlField, kTitleField, kArtistField, kTypeField, kDurationField, kScanField, kFieldCount };
  static const char* const kNames[kFieldCount] = {kUrl, kTitle, kArtist, kDurationType, kDuration, kScanState};
  Text texts[kFieldCount];
  bool found[kFieldCount] = {};
  ConsumeChildren(entry, [&](IXmlElement* c) {
    if (c->GetType() != kXmlElement) return;
    if (NameIs(c, kToken)) {
      Text name;
      c->GetAttribute(name, kTokenName, W(u""), false);
      r->AddToken(name, TextOf(c));
      return;
    }
    for (int f = 0; f < kFieldCount; ++f)
      if (!found[f] && NameIs(c, kNames[f])) {
        found[f] = true;
        texts[f] = TextOf(c);
        return;
      }
  });
  if (!found[kUrlField]) return false;
  r->SetUrl(texts[kUrlField]);
  if (found[kTitleField]) r->SetTitle(texts[kTitleField]);
  if (found[kArtistField]) r->SetArtist(texts[kArtistField]);
  DurationType type;
  if (found[kTypeField] && MatchName(texts[kTypeField], kDurationTypes, 4, &type)) {
    r->SetDurationType(type);
    double seconds = 0;
    if (found[kDurationField] && ReadNumber(texts[kDurationField], &seconds)) r->SetDuration(ToFloat(seconds));
  }
  ScanState state;
  if (found[kScanField] && MatchName(texts[kScanField], kScanStates, 4, &state)) r->SetScanState(state);
  return true;
}

// The instruction's text must be "version" = a number of 1.0 or more.
int CheckVersion(IXmlElement* root) {
  IXmlElement* instruction = root->FindChildNamed(kInstruction, 0, kXmlSpecialTag);
  if (!instruction) return kErrWrongFileType;
  Text raw, decoded;
  instruction->GetText(raw);
  instruction->DecodeEntities(decoded, raw);
  StringArray<unsigned short> tokens;
  if (TokenizeW(decoded.Chars(), decoded.Length(), TokenizerConfigW::ForKeyValueLines, tokens) != 2 ||
      CompareTextWithA(tokens[0], "version", TextCase::Ignore) != 0)
    return kErrWrongFileType;
  double version = 0;
  if (!ReadNumber(tokens[1], &version)) return kErrWrongFileType;
  return version < 1.0 ? kErrUnknownVersion : kOk;
}

// Detection -------------------------------------------------------------------

// The mark at some offset of 16-bit text (after its byte-order mark).
bool FindWide(const uint8_t* bytes, uint64_t size, bool bigEndian) {
  const uint64_t units = size / 2;
  for (uint64_t at = 1; at + kDetectMarkLength <= units; ++at) {
    int k = 0;
    for (; k < kDetectMarkLength; ++k) {
      const uint8_t* p = bytes + 2 * (at + k);
      const unsigned c = bigEndian ? (p[0] << 8 | p[1]) : (p[0] | p[1] << 8);
      if (FoldCase(c) != FoldCase(static_cast<unsigned char>(kDetectMark[k]))) break;
    }
    if (k == kDetectMarkLength) return true;
  }
  return false;
}

class XplPlaylistLoader final : public PlaylistLoaderBase {
 public:
  XplPlaylistLoader() : PlaylistLoaderBase(u"*.xpl", "XPL Playlist Files", 0x300) {}

  int Detect(TFile* file) override {
    PlaylistFileContent content(file);
    if (content.Status() < 0) return 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(content.Bytes());
    const uint64_t size = content.Size();
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return FindWide(bytes, size, false) ? 1 : 0;
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return FindWide(bytes, size, true) ? 1 : 0;
    return ContentHolds(content, kDetectMark) ? 1 : 0;
  }

  int Read(TFile* file, PlaylistItemInfoList* out) override {
    if (!out) return kErrInvalidParameter;
    uint64_t size = 0;
    int rc = PlaylistFileSize(file, &size);
    if (rc < 0) return rc;
    XmlHolding xml;
    if (!xml.doc) return kErrLibraryMissing;
    TFile reader(*file);
    if (reader.Seek(0, TFile::kFromStart) < 0 || xml.doc->Load(&reader, nullptr, nullptr) < 0) return kErrReadFailed;
    IXmlElement* root = xml.doc->GetRoot();
    rc = CheckVersion(root);
    if (rc < 0) return rc;
    IXmlElement* list = root->FindChildNamed(kRootName, 0, kXmlElement);
    if (!list) return kErrWrongFileType;
    out->Clear();
    out->Reserve(list->CountChildrenNamed(kEntry, kXmlElement));
    rc = kOk;
    ConsumeChildren(list, [&](IXmlElement* c) {
      if (rc < 0 || c->GetType() != kXmlElement || !NameIs(c, kEntry)) return;
      PlaylistItemInfo* r = out->AppendNew();
      if (!r) {
        rc = kErrOutOfMemory;
      } else if (!ReadEntry(c, r)) {
        out->RemoveAt(out->Count() - 1);
      }
    });
    return rc < 0 ? rc : out->Count();
  }

  int Write(TFile* file, const PlaylistItemInfoList& records, bool, bool relative) override {
    if (!file) return kErrInvalidParameter;
    XmlHolding xml;
    if (!xml.doc) return kErrLibraryMissing;
    IXmlElement* top = xml.doc->GetRoot();
    IXmlElement* root = nullptr;
    // The instruction first, the list after it.
    if (!top->InsertChild(kInstruction, W(kVersionText), kXmlSpecialTag, 0) ||
        !(root = top->InsertChild(kRootName, kXmlElement, 1)))
      return kErrOutOfMemory;
    const Text folder = PlaylistFolderOf(file);
    for (int i = records.Count() - 1; i >= 0; --i) {
      const PlaylistItemInfo& r = records[i];
      if (!AddEntry(root, r, relative ? RelativeFileUrl(r.url, folder) : r.url)) return kErrOutOfMemory;
    }
    int rc = RewindForWriting(file);
    if (rc < 0) return rc;
    if (xml.doc->Save(file, XmlEncoding::kUtf16, kWriteFlags) <= 0) return kErrDiskFull;
    rc = CutAfterWriting(file);
    return rc < 0 ? rc : records.Count();
  }
};

XplPlaylistLoader g_xpl;

}  // namespace

IPlaylistLoader& XplLoader() { return g_xpl; }
