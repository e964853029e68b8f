// IFileRegistry: a list of known files with their last-write times, kept in
// the preference item "Registered_Files" of the caller's open section, that
// tells after a scan which files are new, changed, unchanged or gone.
//
// Stored form (an Xml item): an element `Registered_Files` holding one `File`
// element per known file, with the attributes `Path` and `TimeModified`
// ("%u/%u %u %u:%u:%u": month - 1, day, year, hour, minute, second of the
// last write, UTC) and one child `FileType_Info` where clients keep their own
// per-file information.
//
// Threading: a registry belongs to one thread at a time; its owner serialises
// every call. It works on a copy of the stored element in a document of its
// own and writes it back through the accessor (under the preference store's
// lock) on Close, so the store sees no change before Close.
//
// Ownership: Load counts the accessor until Close. Records handed out by Next,
// Find and GetAt belong to the registry: valid until the next Load, Scan or
// Close; their `info` element lives in the registry's document.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/files/FindFiles.h"
#include "ioworks/prefs/IPrefs.h"
#include "ioworks/xml/IXmlDocument.h"

// Record flags.
constexpr uint32_t kRegisteredNew = 0x01;        // added by the last Scan
constexpr uint32_t kRegisteredModified = 0x02;   // the stored time differed and was replaced
constexpr uint32_t kRegisteredUnchanged = 0x04;  // the stored time equals the file's
constexpr uint32_t kRegisteredHasInfo = 0x08;    // info is set (Load, and new files)
constexpr uint32_t kRegisteredSeen = 0x10;       // listed by the last Scan
constexpr uint32_t kRegisteredGone = 0x20;       // missing at Load: its `File` element was removed

struct RegisteredFile {
  TString<unsigned short> path;
  uint32_t flags;
  IXmlElement* info;  // the file's `FileType_Info`; null for a gone file
};

// {40355941-960E-49C2-A620-F40F2061496B}: IID_FileRegistry of ioworks/IIoWorksModule.h.
class IFileRegistry : public IQorObject {
 public:
  // QueryInterface always answers kErrUnknownType. At the last Release a loaded registry
  // is closed (written back) first.

  // Reads the stored list from the accessor's open section and checks every
  // file's time; answers the record count (kErrInvalidParameter for a null accessor).
  virtual int Load(IPrefs* prefs) = 0;  // 3
  // Lists pattern with FindFilesW(flags): known files are marked seen and
  // checked again, new ones added. The record count; nothing while not loaded.
  virtual int Scan(const unsigned short* pattern, const FindFilesFlags& flags) = 0;  // 4
  // Drops the `File` element of every file and folder pattern lists (bit 0 of
  // flags: recursing); the records stay. The sum of the removals' answers
  // (each the new count, or kXmlNothingRemoved when no element had that
  // path).
  virtual int Remove(const unsigned short* pattern, uint32_t flags) = 0;  // 5
  // The record at the cursor, which then moves on; false and null after the
  // last and while not loaded.
  virtual bool Next(RegisteredFile** out) = 0;  // 6
  // The last record of that path (compared without regard to case).
  virtual bool Find(const unsigned short* path, RegisteredFile** out) = 0;  // 7
  virtual bool GetAt(int index, RegisteredFile** out) = 0;                  // 8
  // Writes the list back (SetXml "Registered_Files"), lets the accessor go,
  // clears the records. Always true.
  virtual bool Close() = 0;  // 9

 protected:
  ~IFileRegistry() = default;
};
