// AutoArchive: the archive the ioworks module hands out for IID_Archive. It
// picks the kind from what it is opened on (a folder, a zip, a DAF package)
// and passes every call to that inner archive.
//
// Threading: one thread at a time (see ioworks/archives/IArchive.h). Buffers go back
// through FreeBuffer; one read before a Close is still freed correctly, as
// every kind allocates its buffers alike (ioworks/archives/ArchiveBuffers.h).
#pragma once

#include <cstdint>

#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"
#include "ioworks/archives/ArchiveBuffers.h"
#include "ioworks/archives/IArchive.h"
#include "ioworks/archives/PackageArchive.h"

// True when "PK", 3, 4 stands at the file's current position (a zip's first
// local header); the position is left as it was.
bool IsZipAt(const TFile& file);

// Every slot is passed on to the inner archive; without one lookups answer
// false or 0 and GetName "::null::". A buffer of the inner archive goes back
// through the one allocator, so FreeBuffer works even after a Close.
class AutoArchive final : public PackageArchive<AutoArchive> {
 public:
  // QueryInterface answers -15 for every interface.
  static constexpr Face kFaces[] = {Face::None()};

  AutoArchive() = default;
  ~AutoArchive();

  // The inner archive keeps the name (it goes with it at Close); ignored
  // without one.
  void SetName(const unsigned short* name) override;
  // A zip or a DAF package at the file's position; no folder kind. When the
  // chosen kind then fails to open, it stays, closed (lookups fail; GetName
  // answers that kind's closed name).
  bool OpenFile(const TFile& file) override;
  // Drops the inner archive; true.
  bool Close() override;

 private:
  friend PackageArchive<AutoArchive>;
  // A folder, a file that starts as a zip, or a DAF file. When the chosen
  // kind then fails to open, the 16-bit open drops it again; the 8-bit one
  // keeps it, closed, as OpenFile does.
  bool OpenPath(const unsigned short* path);
  bool OpenPath(const char* path);
  int Count() { return m_inner ? m_inner->GetEntryCount() : 0; }
  bool DescribeAt(int index, ArchiveEntryInfo& info) { return m_inner->GetEntryInfoAt(index, info); }
  uint8_t* ReadAt(int index, uint64_t* size);
  bool DescribeNamed(const char* name, ArchiveEntryInfo& info) { return m_inner && m_inner->GetEntryInfo(name, info); }
  uint8_t* ReadNamed(const char* name, uint64_t* size);
  void OwnName(TString<unsigned short>& out);

  enum class Kind { kNone, kFolder, kZip, kDaf };
  // The kind a path holds: a folder, a file that starts as a zip, a DAF file.
  template <typename C>
  static Kind KindOf(const C* path);
  // Drops the inner archive and makes a new one of the kind; false when
  // there is no kind or memory ran out.
  bool Choose(Kind kind);
  void Drop();

  IArchive* m_inner = nullptr;  // counted
};
