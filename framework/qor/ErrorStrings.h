// ErrorStrings: the framework's process-wide registry of error-text sets (see
// IErrorStrings.h for the contract). One instance per process, made by the
// first QorLibrary and handed out through QCreateInstance(CLSID_QorLibrary,
// IID_ErrorStrings).
#pragma once

#include "framework/IErrorStrings.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/QorObject.h"

class ErrorStrings final : public QorObject<ErrorStrings, IErrorStrings> {
 public:
  // QueryInterface answers no interface ID (kErrUnknownType): only the
  // framework hands this registry out.
  static constexpr Face kFaces[] = {Face::None()};

  ErrorStrings();  // registers "Basic Errors"; the count starts at 0
  ~ErrorStrings();
  ErrorSet* FindSet(const char* name) override;
  ErrorSet* FindSetByCode(int code) override;
  ErrorEntry* FindEntry(const char* text, ErrorSet* set) override;
  ErrorEntry* FindEntryByCode(int code, ErrorSet* set) override;
  int GetCode(const ErrorEntry* table, int index) override;
  int RegisterSet(ErrorEntry* table, int count, const char* name) override;
  int UnregisterSet(const char* name) override;
  int RemoveSetAt(int position) override;
  int RemoveSet(const char* name) override;
  int AddEntry(ErrorSet* set, ErrorEntry* entry, const char* name, int index) override;

 private:
  ErrorSet* FindSetLocked(const char* name) const;
  ErrorSet* FindSetByCodeLocked(int code) const;
  ErrorEntry* FindEntryByCodeLocked(int code, ErrorSet* set) const;
  int AddEntryLocked(ErrorSet* set, ErrorEntry* entry, const char* text, int index);
  void DestroySet(ErrorSet* set);

  mutable CriticalSection m_lock;
  TArray<ErrorSet*> m_sets;
  int32_t m_nextBase = -1;
};
