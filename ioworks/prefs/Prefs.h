// PrefsAccessor: the IPrefs accessor over the process-wide preference system
// (see IPrefs.h for the threading contract and the text forms). The ioworks
// module makes a new one for every IPrefs request; tests make their own over a
// store of their own.
#pragma once

#include <cstdint>

#include "framework/foundation/QorObject.h"
#include "ioworks/prefs/IPrefs.h"
#include "ioworks/prefs/PreferenceSystem.h"

class PrefsAccessor final : public QorObject<PrefsAccessor, IPrefs> {
 public:
  // IID_Prefs answers this; anything else -15.
  static constexpr Face kFaces[] = {Face::Of<IPrefs>(IID_Prefs)};

  // Starts at count 0: the creator counts it once (AddRef). The store must
  // outlive the accessor.
  explicit PrefsAccessor(PreferenceSystem& store) : m_store(store) {}

  int OpenSection(const unsigned short* path, bool create) override;
  int CloseSection() override;
  IPrefs* CopyFrom(IPrefs* other) override;
  int Save() override;
  int EnsureStringAList(const unsigned short* name, const StringArray<char>& value) override;
  int EnsureStringA(const unsigned short* name, const TString<char>& value) override;
  int EnsureStringWList(const unsigned short* name, const StringArray<unsigned short>& value) override;
  int EnsureStringW(const unsigned short* name, const TString<unsigned short>& value) override;
  int EnsureBoolList(const unsigned short* name, const TByteArray& value) override;
  int EnsureBool(const unsigned short* name, bool value) override;
  int EnsureLongList(const unsigned short* name, const TArray<int32_t>& value, int32_t min, int32_t max) override;
  int EnsureLong(const unsigned short* name, int32_t value, int32_t min, int32_t max) override;
  int EnsureHexList(const unsigned short* name, const TArray<uint32_t>& value, uint32_t min, uint32_t max) override;
  int EnsureHex(const unsigned short* name, uint32_t value, uint32_t min, uint32_t max) override;
  int EnsureDoubleList(const unsigned short* name, const TArray<double>& value, double min, double max) override;
  int EnsureDoubleList(const unsigned short* name, const TArray<double>& value) override;
  int EnsureDouble(const unsigned short* name, double value, double min, double max) override;
  int EnsureDouble(const unsigned short* name, double value) override;
  int EnsureGuidList(const unsigned short* name, const TArray<Guid>& value) override;
  int EnsureGuid(const unsigned short* name, const Guid& value) override;
  int EnsureBinary(const unsigned short* name, const TByteArray& value) override;
  int EnsureXml(const unsigned short* name, IXmlElement* value) override;
  int GetStringAList(const unsigned short* name, StringArray<char>& out) override;
  int GetStringA(const unsigned short* name, TString<char>& out) override;
  int GetStringWList(const unsigned short* name, StringArray<unsigned short>& out) override;
  int GetStringW(const unsigned short* name, TString<unsigned short>& out) override;
  int GetBoolList(const unsigned short* name, TByteArray& out) override;
  int GetBool(const unsigned short* name, bool& out) override;
  int GetLongList(const unsigned short* name, TArray<int32_t>& out) override;
  int GetLong(const unsigned short* name, int32_t& out) override;
  int GetHexList(const unsigned short* name, TArray<uint32_t>& out) override;
  int GetHex(const unsigned short* name, uint32_t& out) override;
  int GetDoubleList(const unsigned short* name, TArray<double>& out) override;
  int GetDouble(const unsigned short* name, double& out) override;
  int GetGuidList(const unsigned short* name, TArray<Guid>& out) override;
  int GetGuid(const unsigned short* name, Guid& out) override;
  int GetBinary(const unsigned short* name, TByteArray& out) override;
  int GetXml(const unsigned short* name, IXmlElement** out) override;
  int SetStringAList(const unsigned short* name, const StringArray<char>& value) override;
  int SetStringA(const unsigned short* name, const TString<char>& value) override;
  int SetStringWList(const unsigned short* name, const StringArray<unsigned short>& value) override;
  int SetStringW(const unsigned short* name, const TString<unsigned short>& value) override;
  int SetBoolList(const unsigned short* name, const TByteArray& value) override;
  int SetBool(const unsigned short* name, bool value) override;
  int SetLongList(const unsigned short* name, const TArray<int32_t>& value) override;
  int SetLong(const unsigned short* name, int32_t value) override;
  int SetHexList(const unsigned short* name, const TArray<uint32_t>& value) override;
  int SetHex(const unsigned short* name, uint32_t value) override;
  int SetDoubleList(const unsigned short* name, const TArray<double>& value) override;
  int SetDouble(const unsigned short* name, double value) override;
  int SetGuidList(const unsigned short* name, const TArray<Guid>& value) override;
  int SetGuid(const unsigned short* name, const Guid& value) override;
  int SetBinary(const unsigned short* name, const TByteArray& value) override;
  int SetXml(const unsigned short* name, IXmlElement* value) override;
  int Reserved57(void* argument) override;
  int Reserved58() override;

  // The shapes shared by the typed operations. All but Lock need the store's
  // lock held.
  CriticalSection& Lock() { return m_store.Lock(); }
  // 0 when a section is open and name is not null, else the error.
  int Check(const unsigned short* name) const;
  int Error(int position) const { return m_store.ErrorCode(position); }
  IXmlElement* FirstItem(const unsigned short* name) const;
  // 0 and the decoded text of the first item, or position 3.
  int ReadFirst(const unsigned short* name, TString<unsigned short>& text) const;
  // Replaces the items of name by one item per text (count may be 0).
  int Store(const unsigned short* name, const TString<unsigned short>* texts, int count);
  int Store(const unsigned short* name, const TString<unsigned short>& text) { return Store(name, &text, 1); }
  // Position 6 when an item of name exists (the Ensure forms without range).
  int Kept(const unsigned short* name) const { return FirstItem(name) ? Error(kPrefsErrKept) : 0; }

 private:
  void RemoveItems(const unsigned short* name);

  PreferenceSystem& m_store;
  IXmlElement* m_section = nullptr;  // in the store's document; not counted
  TString<unsigned short> m_path;    // of the open section, kept after CloseSection
};
