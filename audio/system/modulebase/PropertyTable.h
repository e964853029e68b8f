// PropertyTable: a module's named properties as one table, a row each, with
// its name, flags, help text, getter and setter. The table answers the
// IModuleProperties and IModuleSettings slots for its rows (look-up by name
// without regard to case, the type from the flags, the playback-only rule),
// lists them, and loads and saves the rows marked kPropStored.
//
//   const PropertyRow<FileReader> FileReader::kRows[] = {
//       {kPropSettable | kPropInt | kPropStored, u"readbuffersize", u"the size of the read buffer",
//        &GetMember<&FileReader::m_bufferSize>,
//        [](FileReader& r, const PropertyValue& v) { return r.SetBufferSize(v.integer); }},
//   };
//   const PropertyTable<FileReader> FileReader::kProperties{kRows};
//
// Defined in the module's source (out of the class, so the rows reach its
// private members and see it complete).
//
// A row without help text is answered but not listed. A name may stand in two
// rows of different types (each type finds its own). A getter or setter
// answers 0 or the property's code (kErrOutOfRange for a value it refuses...);
// a row without a setter answers kErrNotFound to a set, like an unknown name.
//
// Threading: the table is constant; the caller holds whatever lock the
// getters and setters assume (a module holds its properties lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "audio/system/contract/IModuleSettings.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/TString.h"
#include "ioworks/prefs/IPrefs.h"

// Not a flag of the listed rows: the row is read from the module's settings
// section by LoadSettings and written back by SaveSettings.
constexpr uint32_t kPropStored = 0x100;
// Not a flag of the listed rows: reading the row while stopped answers
// "MediaSystem" error 5 although the listing does not say so (rows listed
// with kPropPlaybackOnly are held to it anyway).
constexpr uint32_t kPropWhilePlaying = 0x200;
// The flags EnumProperties lists (the two above stay inside the module).
constexpr uint32_t kPropListedFlags = 0xFF;

// A property's value on its way out of a getter or into a setter: the member
// of the row's type is used.
struct PropertyValue {
  int32_t integer = 0;
  double real = 0.0;
  TString<unsigned short>* textOut = nullptr;  // where a string getter writes; never null for a getter
  const unsigned short* textIn = nullptr;      // what a string setter is given
};

template <class Owner>
struct PropertyRow {
  uint32_t flags;  // kPropString, kPropInt or kPropDouble, with the other kProp flags
  const char16_t* name;
  const char16_t* help;  // null: answered but not listed
  int (*get)(Owner& owner, PropertyValue& value);
  int (*set)(Owner& owner, const PropertyValue& value) = nullptr;
};

// Rows over plain members: the member read and written as the row's type.
//   {kPropSettable | kPropInt, u"streamid", u"...", &GetMember<&FileReader::m_streamId>,
//    &SetMember<&FileReader::m_streamId>},
template <class T>
struct PropertyMember;
template <class O, class T>
struct PropertyMember<T O::*> {
  using Owner = O;
  using Type = T;
};

template <auto Member>
int GetMember(typename PropertyMember<decltype(Member)>::Owner& owner, PropertyValue& v) {
  using Type = typename PropertyMember<decltype(Member)>::Type;
  if constexpr (std::is_floating_point<Type>::value)
    v.real = double(owner.*Member);
  else
    v.integer = int32_t(owner.*Member);
  return kOk;
}

template <auto Member>
int SetMember(typename PropertyMember<decltype(Member)>::Owner& owner, const PropertyValue& v) {
  using Type = typename PropertyMember<decltype(Member)>::Type;
  if constexpr (std::is_floating_point<Type>::value)
    owner.*Member = Type(v.real);
  else if constexpr (std::is_same<Type, bool>::value)
    owner.*Member = v.integer != 0;
  else
    owner.*Member = Type(v.integer);
  return kOk;
}

// Equal without regard to case (ASCII and Latin-1 letters fold); null equals nothing.
bool NameIs(const unsigned short* name, const char16_t* expected);
// Appends one listed row; kErrOutOfMemory when memory ran out.
int AppendProperty(PropertyList* list, uint32_t flags, const char16_t* name, const char16_t* help);

template <class Owner>
class PropertyTable {
 public:
  template <size_t N>
  constexpr PropertyTable(const PropertyRow<Owner> (&rows)[N]) : m_rows(rows), m_count(N) {}
  // The first count rows of a table (a listing that shows only some of them).
  constexpr PropertyTable(const PropertyRow<Owner>* rows, size_t count) : m_rows(rows), m_count(count) {}

  // kErrInvalidParameter for a null out; kErrNotFound when no row of the type
  // has the name; "MediaSystem" error 5 for a playback-only row read while
  // the owner is stopped (owner.PlaybackPropertyError()).
  int GetString(Owner& owner, const unsigned short* name, TString<unsigned short>* out) const {
    if (!out) return kErrInvalidParameter;
    PropertyValue v;
    v.textOut = out;
    return Get(owner, kPropString, name, v);
  }
  int GetInt(Owner& owner, const unsigned short* name, int32_t* out) const {
    if (!out) return kErrInvalidParameter;
    PropertyValue v;
    int rc = Get(owner, kPropInt, name, v);
    if (rc == kOk) *out = v.integer;
    return rc;
  }
  int GetDouble(Owner& owner, const unsigned short* name, double* out) const {
    if (!out) return kErrInvalidParameter;
    PropertyValue v;
    int rc = Get(owner, kPropDouble, name, v);
    if (rc == kOk) *out = v.real;
    return rc;
  }
  int SetString(Owner& owner, const unsigned short* name, const unsigned short* value) const {
    PropertyValue v;
    v.textIn = value;
    return Set(owner, kPropString, name, v);
  }
  int SetInt(Owner& owner, const unsigned short* name, int32_t value) const {
    PropertyValue v;
    v.integer = value;
    return Set(owner, kPropInt, name, v);
  }
  int SetDouble(Owner& owner, const unsigned short* name, double value) const {
    PropertyValue v;
    v.real = value;
    return Set(owner, kPropDouble, name, v);
  }
  // True when a row of any type has the name.
  bool Knows(const unsigned short* name) const {
    for (size_t i = 0; i < m_count; ++i)
      if (NameIs(name, m_rows[i].name)) return true;
    return false;
  }
  // Whether the table answers a get (Gets) or a set (Sets: a row with a
  // setter) of the type and name. A module that stands in front of another
  // property owner (an output before its device) passes on what the table
  // does not answer.
  bool Gets(uint32_t type, const unsigned short* name) const { return Find(type, name) != nullptr; }
  bool Sets(uint32_t type, const unsigned short* name) const {
    const PropertyRow<Owner>* row = Find(type, name);
    return row && row->set;
  }

  // Appends the rows that have help text, in table order.
  int Enumerate(PropertyList* list) const {
    if (!list) return kErrInvalidParameter;
    for (size_t i = 0; i < m_count; ++i) {
      const PropertyRow<Owner>& row = m_rows[i];
      if (!row.help) continue;
      int rc = AppendProperty(list, row.flags & kPropListedFlags, row.name, row.help);
      if (rc < 0) return rc;
    }
    return kOk;
  }

  // Each stored row: its value from the open section when there is one (a
  // stored value the setter refuses keeps the current one), else the current
  // value written there.
  int Load(Owner& owner, IPrefs* prefs) const {
    if (!prefs) return kErrInvalidParameter;
    for (size_t i = 0; i < m_count; ++i) {
      const PropertyRow<Owner>& row = m_rows[i];
      if (!(row.flags & kPropStored)) continue;
      PropertyValue v;
      TString<unsigned short> text;
      v.textOut = &text;
      if (ReadStored(prefs, row, v)) {
        if (row.set) row.set(owner, v);
      } else if (row.get(owner, v) == kOk) {
        WriteStored(prefs, row, v);
      }
    }
    return kOk;
  }
  // Writes every stored row's current value into the open section.
  int Save(Owner& owner, IPrefs* prefs) const {
    if (!prefs) return kErrInvalidParameter;
    for (size_t i = 0; i < m_count; ++i) {
      const PropertyRow<Owner>& row = m_rows[i];
      if (!(row.flags & kPropStored)) continue;
      PropertyValue v;
      TString<unsigned short> text;
      v.textOut = &text;
      if (row.get(owner, v) == kOk) WriteStored(prefs, row, v);
    }
    return kOk;
  }

 private:
  const PropertyRow<Owner>* Find(uint32_t type, const unsigned short* name) const {
    for (size_t i = 0; i < m_count; ++i)
      if ((m_rows[i].flags & kPropTypeMask) == type && NameIs(name, m_rows[i].name)) return &m_rows[i];
    return nullptr;
  }
  int Get(Owner& owner, uint32_t type, const unsigned short* name, PropertyValue& v) const {
    const PropertyRow<Owner>* row = Find(type, name);
    if (!row) return kErrNotFound;
    if (row->flags & (kPropPlaybackOnly | kPropWhilePlaying)) {
      int rc = owner.PlaybackPropertyError();
      if (rc < 0) return rc;
    }
    return row->get(owner, v);
  }
  int Set(Owner& owner, uint32_t type, const unsigned short* name, const PropertyValue& v) const {
    const PropertyRow<Owner>* row = Find(type, name);
    if (!row || !row->set) return kErrNotFound;
    return row->set(owner, v);
  }
  static bool ReadStored(IPrefs* prefs, const PropertyRow<Owner>& row, PropertyValue& v) {
    const unsigned short* name = W(row.name);
    switch (row.flags & kPropTypeMask) {
      case kPropInt:
        return prefs->GetLong(name, v.integer) == kOk;
      case kPropDouble:
        return prefs->GetDouble(name, v.real) == kOk;
      default:
        if (prefs->GetStringW(name, *v.textOut) != kOk) return false;
        v.textIn = v.textOut->Chars();
        return true;
    }
  }
  static void WriteStored(IPrefs* prefs, const PropertyRow<Owner>& row, const PropertyValue& v) {
    const unsigned short* name = W(row.name);
    switch (row.flags & kPropTypeMask) {
      case kPropInt:
        prefs->SetLong(name, v.integer);
        break;
      case kPropDouble:
        prefs->SetDouble(name, v.real);
        break;
      default:
        prefs->SetStringW(name, *v.textOut);
        break;
    }
  }

  const PropertyRow<Owner>* m_rows;
  size_t m_count;
};

// The IModuleProperties slots (Face = IModuleProperties) or the read half of
// the IModuleSettings slots of a module whose properties are all in its
// table. Self provides `static const PropertyTable<Self> kProperties`,
// `CriticalSection& PropertyLock()` (held around every slot) and
// `int PlaybackPropertyError()`; the module base provides the last two.
template <class Self, class Face = IModuleProperties>
class TableProperties : public Face {
 public:
  int GetString(const unsigned short* name, TString<unsigned short>* out) override {
    LockGuard guard(Me().PropertyLock());
    return Self::kProperties.GetString(Me(), name, out);
  }
  int GetInt(const unsigned short* name, int32_t* out) override {
    LockGuard guard(Me().PropertyLock());
    return Self::kProperties.GetInt(Me(), name, out);
  }
  int GetDouble(const unsigned short* name, double* out) override {
    LockGuard guard(Me().PropertyLock());
    return Self::kProperties.GetDouble(Me(), name, out);
  }
  int EnumProperties(PropertyList* list) override {
    LockGuard guard(Me().PropertyLock());
    return Self::kProperties.Enumerate(list);
  }

 protected:
  ~TableProperties() = default;
  Self& Me() { return static_cast<Self&>(*this); }
};

// The IModuleSettings slots of a module whose settings are all in its table
// (as TableProperties). A module with more to do in a slot (SendMessage, a
// device's own properties) overrides it.
template <class Self>
class TableSettings : public TableProperties<Self, IModuleSettings> {
  using TableProperties<Self, IModuleSettings>::Me;

 public:
  int SetString(const unsigned short* name, const unsigned short* value) override {
    LockGuard guard(Me().PropertyLock());
    return Self::kProperties.SetString(Me(), name, value);
  }
  int SetInt(const unsigned short* name, int32_t value) override {
    LockGuard guard(Me().PropertyLock());
    return Self::kProperties.SetInt(Me(), name, value);
  }
  int SetDouble(const unsigned short* name, double value) override {
    LockGuard guard(Me().PropertyLock());
    return Self::kProperties.SetDouble(Me(), name, value);
  }
  int LoadSettings(IPrefs* prefs) override {
    LockGuard guard(Me().PropertyLock());
    return Self::kProperties.Load(Me(), prefs);
  }
  int SaveSettings(IPrefs* prefs) override {
    LockGuard guard(Me().PropertyLock());
    return Self::kProperties.Save(Me(), prefs);
  }
  int SendMessage(const unsigned short*, int32_t) override { return kOk; }

 protected:
  ~TableSettings() = default;
};
