// PackageArchive: the IArchive slots that every package kind (DAF, zip,
// folder, and the automatic archive over them) answers alike, written once
// over the kind's own steps. The kind (Self) keeps the slots that differ
// (OpenFile, Close) and gives the base, privately:
//
//   bool OpenPath(const unsigned short* path);               OpenW
//   bool OpenPath(const char* path);                         OpenA
//   int Count();                                             0 when closed
//   bool DescribeAt(int index, ArchiveEntryInfo& info);      index in 0 .. Count() - 1
//   uint8_t* ReadAt(int index, uint64_t* size);              index in 0 .. Count() - 1
//   bool DescribeNamed(const char* name, ArchiveEntryInfo& info);
//   uint8_t* ReadNamed(const char* name, uint64_t* size);
//   void OwnName(TString<unsigned short>& out);              the name when none is set
//
// The reads answer a new buffer of NewEntryBuffer (null, and *size left alone
// or 0, when nothing could be read), so FreeBuffer is the one allocator's
// free for every kind.
//
// Threading: one thread at a time (see ioworks/archives/IArchive.h).
#pragma once

#include <cstdint>

#include "framework/foundation/QorObject.h"
#include "framework/foundation/TString.h"
#include "ioworks/archives/ArchiveBuffers.h"
#include "ioworks/archives/IArchive.h"

template <class Self>
class PackageArchive : public QorObject<Self, IArchive> {
 public:
  bool GetEntryInfo(const char* name, ArchiveEntryInfo& info) override { return Me().DescribeNamed(name, info); }
  uint64_t ReadEntry(const char* name, void** buffer) override {
    uint64_t size = 0;
    uint8_t* data = Me().ReadNamed(name, &size);
    return HandOver(data, size, buffer);
  }
  void FreeBuffer(void* buffer) override { FreeEntryBuffer(buffer); }
  // The set name, else the kind's own.
  void GetName(TString<unsigned short>& out) override {
    TString<unsigned short> own;
    Me().OwnName(own);
    AnswerName(out, m_name, own);
  }
  void SetName(const unsigned short* name) override { m_name = name; }
  bool OpenW(const unsigned short* path) override { return Me().OpenPath(path); }
  bool OpenA(const char* path) override { return Me().OpenPath(path); }
  int GetEntryCount() override { return Me().Count(); }
  bool GetEntryInfoAt(int index, ArchiveEntryInfo& info) override {
    return InRange(index) && Me().DescribeAt(index, info);
  }
  uint64_t ReadEntryAt(int index, void** buffer) override {
    uint64_t size = 0;
    uint8_t* data = InRange(index) ? Me().ReadAt(index, &size) : nullptr;
    return HandOver(data, size, buffer);
  }

 protected:
  PackageArchive() = default;
  ~PackageArchive() = default;

 private:
  Self& Me() { return static_cast<Self&>(*this); }
  bool InRange(int index) { return index >= 0 && index < Me().Count(); }
  // A read's bytes go to the caller, who gives them back with FreeBuffer; a
  // caller without a place for them learns the size and the bytes go back at
  // once. 0 when nothing was read.
  static uint64_t HandOver(uint8_t* data, uint64_t size, void** buffer) {
    if (buffer) {
      *buffer = data;
    } else {
      FreeEntryBuffer(data);
    }
    return data ? size : 0;
  }

  TString<unsigned short> m_name;  // set by SetName, kept across Close
};
