// PlaylistItemInfo: the record of one playlist entry wherever entries travel
// (into and out of playlists, through playlist files and path expansion, into
// the player's script objects), and the UID that names an entry.
//
// A record is a plain value: every field is optional and a presence bit of
// its flags word says which fields carry meaning, so a record describes a
// whole entry or only the fields an update changes. Setting a field through
// its setter sets its presence bit; nothing here ever clears a presence bit
// of a record it did not make.
//
// Flags word (32 bits):
//   bits 0-2   duration type (DurationType)
//   bits 3-11  presence bits (kItemHas...)
//   bits 12-14 scan completeness (ScanState)
//   bits 15-31 not used by the record; an assignment keeps the destination's
//
// Threading: a value type; its owner serialises access. Copies share their
// strings by reference count, which is atomic, so copies may travel to other
// threads.
#pragma once

#include <cstdint>
#include <new>

#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

// An entry's identity, unique in the process (drawn from the instance
// counter) unless a caller supplies its own; 0 names no entry.
using PlaylistUID = uint32_t;
constexpr PlaylistUID kNoUID = 0;
// IDAfter arguments: 0 before the first entry, kAfterLast after the last.
constexpr PlaylistUID kBeforeFirst = 0;
constexpr PlaylistUID kAfterLast = 0xFFFFFFFFu;

enum class DurationType : uint32_t { kNone = 0, kEstimate = 1, kVerified = 2, kUnknown = 3, kInfinite = 4 };
enum class ScanState : uint32_t { kNotScanned = 0, kInadvisable = 1, kBasic = 2, kComplete = 3, kUnreadable = 4 };

enum PlaylistItemBits : uint32_t {
  kItemDurationTypeMask = 0x7,
  kItemHasUrl = 0x8,
  kItemHasTitle = 0x10,
  kItemHasArtist = 0x20,
  kItemHasDuration = 0x40,
  kItemHasDurationType = 0x80,
  kItemHasVersion = 0x100,
  kItemHasTokens = 0x200,
  kItemHasScanState = 0x400,
  kItemHasUid = 0x800,
  kItemPresenceMask = 0xFF8,
  kItemScanStateShift = 12,
  kItemScanStateMask = 0x7000,
  // The three fields of the record; bits above them belong to whoever holds
  // the record.
  kItemFieldsMask = 0x7FFF,
};

// The names the playlist files write ("" for a value without a name).
inline const char* DurationTypeName(DurationType type) {
  switch (type) {
    case DurationType::kEstimate:
      return "Estimate";
    case DurationType::kVerified:
      return "Verified";
    case DurationType::kUnknown:
      return "Unknown";
    case DurationType::kInfinite:
      return "Infinite";
    default:
      return "";
  }
}
inline const char* ScanStateName(ScanState state) {
  switch (state) {
    case ScanState::kInadvisable:
      return "ScanInadvisable";
    case ScanState::kBasic:
      return "BasicScan";
    case ScanState::kComplete:
      return "CompleteScan";
    case ScanState::kUnreadable:
      return "Unreadable";
    default:
      return "";
  }
}

// A name and value of text (an entry's tokens).
struct TStringPair {
  TString<unsigned short> name;
  TString<unsigned short> value;
};
// Tokens grow one pair at a time.
using TokenArray = TArray<TStringPair, 1>;

// The destination's pairs become copies of the source's, in order (texts
// shared by reference count).
inline void AssignTokens(TokenArray& destination, const TokenArray& source) {
  if (&destination == &source) return;
  destination.RemoveAll();
  destination.Reserve(source.Count());
  for (const TStringPair& pair : source) destination.Append(pair);
}

struct PlaylistItemInfo {
  PlaylistUID uid;
  int32_t version;
  TString<unsigned short> url;
  TString<unsigned short> title;
  TString<unsigned short> artist;
  float duration;
  TokenArray tokens;
  uint32_t flags;
  // Inside a playlist: the entry was removed (and is still held). Copies
  // carry it; assignments leave the destination's.
  uint8_t transient;

  // Empty strings and tokens, no presence bit; the other fields carry no
  // meaning until their bits are set.
  PlaylistItemInfo() : uid(kNoUID), version(0), duration(0.0f), flags(0), transient(0) {}
  PlaylistItemInfo(const PlaylistItemInfo& other)
      : uid(other.uid),
        version(other.version),
        url(other.url),
        title(other.title),
        artist(other.artist),
        duration(other.duration),
        flags(other.flags & kItemFieldsMask),
        transient(other.transient) {
    AssignTokens(tokens, other.tokens);
  }
  // Copy of the record's fields: the destination's transient flag and the
  // bits of its flags word above the record's fields stay.
  PlaylistItemInfo& operator=(const PlaylistItemInfo& other) {
    if (this == &other) return *this;
    uid = other.uid;
    version = other.version;
    url = other.url;
    title = other.title;
    artist = other.artist;
    duration = other.duration;
    AssignTokens(tokens, other.tokens);
    flags = (flags & ~static_cast<uint32_t>(kItemFieldsMask)) | (other.flags & kItemFieldsMask);
    return *this;
  }

  bool Has(uint32_t bits) const { return (flags & bits) == bits; }
  // What a playlist's AddItems takes: a record with a field present and a URL.
  bool CanBeAdded() const { return (flags & kItemPresenceMask) != 0 && !url.IsEmpty(); }
  DurationType GetDurationType() const { return static_cast<DurationType>(flags & kItemDurationTypeMask); }
  ScanState GetScanState() const { return static_cast<ScanState>((flags & kItemScanStateMask) >> kItemScanStateShift); }

  void SetUrl(const TString<unsigned short>& text) {
    url = text;
    flags |= kItemHasUrl;
  }
  void SetTitle(const TString<unsigned short>& text) {
    title = text;
    flags |= kItemHasTitle;
  }
  void SetArtist(const TString<unsigned short>& text) {
    artist = text;
    flags |= kItemHasArtist;
  }
  void SetDuration(float seconds) {
    duration = seconds;
    flags |= kItemHasDuration;
  }
  void SetDurationType(DurationType type) {
    flags =
        (flags & ~static_cast<uint32_t>(kItemDurationTypeMask)) | static_cast<uint32_t>(type) | kItemHasDurationType;
  }
  void SetScanState(ScanState state) {
    flags = (flags & ~static_cast<uint32_t>(kItemScanStateMask)) |
            (static_cast<uint32_t>(state) << kItemScanStateShift) | kItemHasScanState;
  }
  // A UID the record brings with it (kept by the playlist instead of a new one).
  void SetSuppliedUid(PlaylistUID id) {
    uid = id;
    flags |= kItemHasUid;
  }
  void AddToken(const TString<unsigned short>& name, const TString<unsigned short>& value) {
    tokens.Append({name, value});
    flags |= kItemHasTokens;
  }
};

// An array of records. Records are constructed when they are added (a record
// holds an array of its own, which a zero fill would not make), so use these
// operations instead of the plain array's AppendNew and SetCount.
class PlaylistItemInfoList : public TArray<PlaylistItemInfo> {
 public:
  PlaylistItemInfoList() = default;
  // A new default record at the end; null when the array could not grow.
  PlaylistItemInfo* AppendNew() {
    if (m_count == m_capacity && !Grow()) return nullptr;
    PlaylistItemInfo* slot = new (m_items + m_count) PlaylistItemInfo();
    ++m_count;
    return slot;
  }
  // Count n: records beyond n are destroyed, added ones default-constructed,
  // kept ones keep their fields. False when memory ran out.
  bool Resize(int n) {
    if (n < 0) n = 0;
    while (m_count > n) RemoveAt(m_count - 1);
    if (!Reserve(n)) return false;
    while (m_count < n) AppendNew();
    return true;
  }
  // Destroys every record; the storage stays.
  void Clear() { RemoveAll(); }
};
