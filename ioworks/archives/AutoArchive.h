// AutoArchive: the archive the ioworks module hands out for IID_Archive. It
// picks the kind from what it is opened on (a folder, a zip, a DAF package)
// and passes every call to that inner archive.
//
// Threading: one thread at a time (see ioworks/archives/IArchive.h). Buffers go back
// through FreeBuffer; one read before a Close is still freed correctly, as
// every kind allocates its buffers alike (ioworks/archives/ArchiveBuffers.h).
#pragma once

#include <cstdint>

#include "framework/foundation/QorObject.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"
#include "ioworks/archives/ArchiveBuffers.h"
#include "ioworks/archives/IArchive.h"

// True when "PK", 3, 4 stands at the file's current position (a zip's first
// local header); the position is left as it was.
bool IsZipAt(const TFile& file);

class AutoArchive final : public QorObject<AutoArchive, IArchive> {
 public:
  // QueryInterface answers -15 for every interface.
  static constexpr Face kFaces[] = {Face::None()};

  AutoArchive() = default;
  ~AutoArchive();

  // Without an inner archive: false, 0, nothing; GetName "::null::".
  bool GetEntryInfo(const char* name, ArchiveEntryInfo& info) override;
  uint64_t ReadEntry(const char* name, void** buffer) override;
  void FreeBuffer(void* buffer) override;
  void GetName(TString<unsigned short>& out) override;
  void SetName(const unsigned short* name) override;
  // A zip or a DAF package at the file's position; no folder kind.
  bool OpenFile(const TFile& file) override;
  // A folder, a file that starts as a zip, or a DAF file. When the chosen
  // kind then fails to open, OpenW drops it again; OpenA and OpenFile keep it,
  // closed (lookups fail; GetName answers that kind's closed name).
  bool OpenW(const unsigned short* path) override;
  bool OpenA(const char* path) override;
  // Drops the inner archive; true.
  bool Close() override;
  int GetEntryCount() override;
  bool GetEntryInfoAt(int index, ArchiveEntryInfo& info) override;
  uint64_t ReadEntryAt(int index, void** buffer) override;

 private:
  enum class Kind { kNone, kFolder, kZip, kDaf };
  // Drops the inner archive and makes a new one of the kind; false when
  // there is no kind or memory ran out.
  bool Choose(Kind kind);
  void Drop();

  IArchive* m_inner = nullptr;  // counted
};
