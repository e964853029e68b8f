// IPrefs: the one way the system reads and writes settings. An accessor opens
// one section of the preference file by a "/"-separated path
// ("zimbrel/gui/player") and reads, writes or ensures typed items in it.
//
// Threading: any thread may use any accessor. All accessors of the process work
// on the one document of the preference system, and every operation (the
// accessor's own open section included) runs under the preference system's
// lock, so the player threads, the GUI thread and a save never interleave. An
// element handed out by GetXml is part of that shared document: read it only
// while no other thread changes that item, and not after the item has been set
// again (Set removes the old item and the element with it).
//
// Ownership: names and values are the caller's; the accessor copies what it
// stores. Out arguments are filled by the accessor and owned by the caller.
// The open section belongs to the preference system's document; the accessor
// takes no reference on it. An accessor made by the ioworks module is counted
// once for its caller and freed at its last Release.
//
// Answers: 0 for success; the "Preference System" error set (position 1 the
// section path cannot be found or made, 2 no section is open, 3 no such item,
// 4 the text does not parse as the type, 5 an item could not be added, 6 the
// existing item was kept by an Ensure); the Basic Errors kErrAlreadyExists,
// kErrInvalidParameter (also for a null item name), kErrAlreadyInitialized and
// kErrNotImplemented where noted. Item names compare without regard to case.
//
// Text forms of an item's value: strings as they are (a list is one item per
// string, same name, in order); Bool "true" / "false"; Long "%ld", Hex "%#lx",
// Double "%lf", Guid the GUID text form; lists of those (and of Bool) are one
// item whose text is every value followed by one blank ("1 2 3 "); Binary
// base64; Xml a copy of an element inside an item that carries type="XML".
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/xml/IXmlDocument.h"

class IPrefs : public IQorObject {
 public:
  // QueryInterface answers this (counted when addRef) only for IID_Prefs, else
  // kErrUnknownType.

  // With no section open, the path is looked up from the top; with one open,
  // path is taken below it (the open path + "/" + path). 0, or position 1 and
  // nothing changes.
  virtual int OpenSection(const unsigned short* path, bool create) = 0;  // 3
  virtual int CloseSection() = 0;                                        // 4: 0; kErrAlreadyInitialized none open
  // Takes over the other accessor's open section and path; answers this.
  virtual IPrefs* CopyFrom(IPrefs* other) = 0;  // 5
  // Writes the preference file now; 0 or the preference system's code.
  virtual int Save() = 0;  // 6

  // Ensure: keeps an existing acceptable item (position 6) or writes the
  // default with the matching Set (its answer). The ranged forms keep a value
  // only inside [min, max]; a ranged list replaces each stored value outside
  // the range by the default's value at its place and extends a shorter list
  // from the default.
  virtual int EnsureStringAList(const unsigned short* name, const StringArray<char>& value) = 0;            // 7
  virtual int EnsureStringA(const unsigned short* name, const TString<char>& value) = 0;                    // 8
  virtual int EnsureStringWList(const unsigned short* name, const StringArray<unsigned short>& value) = 0;  // 9
  virtual int EnsureStringW(const unsigned short* name, const TString<unsigned short>& value) = 0;          // 10
  virtual int EnsureBoolList(const unsigned short* name, const TByteArray& value) = 0;                      // 11
  virtual int EnsureBool(const unsigned short* name, bool value) = 0;                                       // 12
  virtual int EnsureLongList(const unsigned short* name, const TArray<int32_t>& value, int32_t min,
                             int32_t max) = 0;                                                      // 13
  virtual int EnsureLong(const unsigned short* name, int32_t value, int32_t min, int32_t max) = 0;  // 14
  virtual int EnsureHexList(const unsigned short* name, const TArray<uint32_t>& value, uint32_t min,
                            uint32_t max) = 0;                                                        // 15
  virtual int EnsureHex(const unsigned short* name, uint32_t value, uint32_t min, uint32_t max) = 0;  // 16
  virtual int EnsureDoubleList(const unsigned short* name, const TArray<double>& value, double min,
                               double max) = 0;                                                    // 17
  virtual int EnsureDoubleList(const unsigned short* name, const TArray<double>& value) = 0;       // 18
  virtual int EnsureDouble(const unsigned short* name, double value, double min, double max) = 0;  // 19
  virtual int EnsureDouble(const unsigned short* name, double value) = 0;                          // 20
  virtual int EnsureGuidList(const unsigned short* name, const TArray<Guid>& value) = 0;           // 21
  virtual int EnsureGuid(const unsigned short* name, const Guid& value) = 0;                       // 22
  virtual int EnsureBinary(const unsigned short* name, const TByteArray& value) = 0;               // 23
  virtual int EnsureXml(const unsigned short* name, IXmlElement* value) = 0;                       // 24

  // Get: 0, position 3 (no item) or 4 (does not parse; a list keeps the
  // values read before the failing word). Strings come back trimmed of
  // leading and trailing blanks.
  virtual int GetStringAList(const unsigned short* name, StringArray<char>& out) = 0;            // 25
  virtual int GetStringA(const unsigned short* name, TString<char>& out) = 0;                    // 26
  virtual int GetStringWList(const unsigned short* name, StringArray<unsigned short>& out) = 0;  // 27
  virtual int GetStringW(const unsigned short* name, TString<unsigned short>& out) = 0;          // 28
  virtual int GetBoolList(const unsigned short* name, TByteArray& out) = 0;                      // 29
  virtual int GetBool(const unsigned short* name, bool& out) = 0;                                // 30
  virtual int GetLongList(const unsigned short* name, TArray<int32_t>& out) = 0;                 // 31
  virtual int GetLong(const unsigned short* name, int32_t& out) = 0;                             // 32
  virtual int GetHexList(const unsigned short* name, TArray<uint32_t>& out) = 0;                 // 33
  virtual int GetHex(const unsigned short* name, uint32_t& out) = 0;                             // 34
  virtual int GetDoubleList(const unsigned short* name, TArray<double>& out) = 0;                // 35
  virtual int GetDouble(const unsigned short* name, double& out) = 0;                            // 36
  virtual int GetGuidList(const unsigned short* name, TArray<Guid>& out) = 0;                    // 37
  virtual int GetGuid(const unsigned short* name, Guid& out) = 0;                                // 38
  virtual int GetBinary(const unsigned short* name, TByteArray& out) = 0;                        // 39
  // name null: the open section itself, counted. Otherwise the element inside
  // the item, borrowed (not counted; see the threading note above).
  virtual int GetXml(const unsigned short* name, IXmlElement** out) = 0;  // 40

  // Set: every item of the name is removed, the new one(s) appended at the
  // end of the section. 0 or position 5 (items appended before stay).
  virtual int SetStringAList(const unsigned short* name, const StringArray<char>& value) = 0;            // 41
  virtual int SetStringA(const unsigned short* name, const TString<char>& value) = 0;                    // 42
  virtual int SetStringWList(const unsigned short* name, const StringArray<unsigned short>& value) = 0;  // 43
  virtual int SetStringW(const unsigned short* name, const TString<unsigned short>& value) = 0;          // 44
  virtual int SetBoolList(const unsigned short* name, const TByteArray& value) = 0;                      // 45
  virtual int SetBool(const unsigned short* name, bool value) = 0;                                       // 46
  virtual int SetLongList(const unsigned short* name, const TArray<int32_t>& value) = 0;                 // 47
  virtual int SetLong(const unsigned short* name, int32_t value) = 0;                                    // 48
  virtual int SetHexList(const unsigned short* name, const TArray<uint32_t>& value) = 0;                 // 49
  virtual int SetHex(const unsigned short* name, uint32_t value) = 0;                                    // 50
  virtual int SetDoubleList(const unsigned short* name, const TArray<double>& value) = 0;                // 51
  virtual int SetDouble(const unsigned short* name, double value) = 0;                                   // 52
  virtual int SetGuidList(const unsigned short* name, const TArray<Guid>& value) = 0;                    // 53
  virtual int SetGuid(const unsigned short* name, const Guid& value) = 0;                                // 54
  virtual int SetBinary(const unsigned short* name, const TByteArray& value) = 0;                        // 55
  // kErrInvalidParameter for a null element, kErrAlreadyExists when the item cannot be made.
  virtual int SetXml(const unsigned short* name, IXmlElement* value) = 0;  // 56

  virtual int Reserved57(void* argument) = 0;  // 57: kErrNotImplemented with an open section, else position 2
  virtual int Reserved58() = 0;                // 58: kErrNotImplemented with an open section, else position 2

 protected:
  ~IPrefs() = default;
};
