// Fuzz target: arbitrary bytes as an M3U, a PLS and an XPL file (a memory
// file named "/fuzz/list"). Each loader detects and reads them or refuses
// them with an error; whatever it read, it writes again (the count, never a
// failure because of an entry's text); and what the XPL loader wrote reads
// back to the same records, so a saved playlist keeps every field.
//
// The PLS and XPL loaders reach the INI and XML services through the
// framework: the suites bind it themselves; run alone, the target binds the
// build tree's framework and library configuration on its first input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/playlistfiles/PlaylistLoaderBase.h"
#include "framework/foundation/QorClient.h"
#include "zb_test_paths.h"

namespace {

bool Grow(void** block, uint64_t, uint64_t size) {
  void* grown = std::realloc(*block, size ? size : 1);
  if (!grown) return false;
  *block = grown;
  return true;
}

void BindOnce() {
  static const bool bound = [] {
    if (QorClient::IsBound()) return true;
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    setenv("QOR_LIBRARY_PATH", ZB_BINARY_DIR "/bin/orvane/qorlib.conf", 1);
    return QorClient::Attach(nullptr, nullptr);
  }();
  (void)bound;
}

// A text whole, U+0000 included (a file's bytes may hold it).
std::u16string Whole(const TString<unsigned short>& t) {
  return std::u16string(reinterpret_cast<const char16_t*>(t.Chars()), static_cast<size_t>(t.Length()));
}

// The fields of a record that the XPL format carries, as one comparable text
// (a duration is kept under a duration type only; a token name, an
// attribute, holds U+FFFD where the record held U+0000).
std::u16string Fields(const PlaylistItemInfo& r) {
  uint32_t flags = r.flags & kItemFieldsMask;
  if (!(flags & kItemHasDurationType)) flags &= ~static_cast<uint32_t>(kItemHasDuration);
  std::u16string s = Whole(r.url);
  s += u'|';
  s += Whole(r.title);
  s += u'|';
  s += Whole(r.artist);
  for (const TStringPair& t : r.tokens) {
    s += u'|';
    for (char16_t c : Whole(t.name)) s += c ? c : u'\uFFFD';
    s += u'=';
    s += Whole(t.value);
  }
  s += static_cast<char16_t>(flags);
  return s;
}

// The loader's records of the file; false when it refused it.
bool ReadAs(IPlaylistLoader& loader, TFile& file, PlaylistItemInfoList* records) {
  loader.Detect(&file);
  const int n = loader.Read(&file, records);
  if (n >= 0 && n != records->Count()) __builtin_trap();
  return n >= 0;
}

void Check(IPlaylistLoader& loader, std::string& bytes, size_t size, bool xpl) {
  TFile in;
  if (!in.OpenMemory(&bytes[0], size, false, W(u"/fuzz/list"), nullptr)) __builtin_trap();
  PlaylistItemInfoList records;
  if (!ReadAs(loader, in, &records)) return;

  void* block = std::malloc(1);
  TFile out;
  if (!out.OpenMemory(block, 0, true, W(u"/fuzz/written"), &Grow)) __builtin_trap();
  // Lines are written relative to the folder; the XPL's URLs exactly.
  const int written = loader.Write(&out, records, true, !xpl);
  // Only the INI service's own limits may stop a PLS.
  if (written != records.Count() && !(written == kErrOutOfRange && !xpl)) __builtin_trap();
  if (xpl) {
    PlaylistItemInfoList again;
    if (!ReadAs(loader, out, &again) || again.Count() != records.Count()) __builtin_trap();
    for (int i = 0; i < records.Count(); ++i)
      if (Fields(records[i]) != Fields(again[i])) __builtin_trap();
  }
  const void* data = nullptr;
  uint64_t dataSize = 0;
  out.LockData(&data, &dataSize);
  out.Close();
  std::free(const_cast<void*>(data));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BindOnce();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.push_back('\0');  // a block for the empty input too; not part of the file
  Check(M3uLoader(), bytes, size, false);
  Check(PlsLoader(), bytes, size, false);
  Check(XplLoader(), bytes, size, true);
  return 0;
}
