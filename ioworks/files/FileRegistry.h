// RegisteredFiles: the file registry behind IFileRegistry (see that header for
// the stored form and the threading contract). The ioworks module makes a new
// one per request.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/foundation/TArray.h"
#include "ioworks/files/IFileRegistry.h"

class RegisteredFiles : public IFileRegistry {
 public:
  // Starts at count 0: the creator counts it once (AddRef).
  RegisteredFiles();
  RegisteredFiles(const RegisteredFiles&) = delete;
  RegisteredFiles& operator=(const RegisteredFiles&) = delete;

  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override;
  int Release() override;
  int Load(IPrefs* prefs) override;
  int Scan(const unsigned short* pattern, const FindFilesFlags& flags) override;
  int Remove(const unsigned short* pattern, uint32_t flags) override;
  bool Next(RegisteredFile** out) override;
  bool Find(const unsigned short* path, RegisteredFile** out) override;
  bool GetAt(int index, RegisteredFile** out) override;
  bool Close() override;
  // Deleting destructor: the slot after the interface's operations.
  virtual ~RegisteredFiles();

  // The stored time text of a file: false when its time cannot be read.
  static bool TimeText(const unsigned short* path, TString<unsigned short>& out);

 private:
  // Sets kRegisteredModified (replacing TimeModified) or kRegisteredUnchanged
  // from the file's time; false when the time cannot be read.
  static bool CheckTime(IXmlElement* file, const TString<unsigned short>& path, uint32_t& flags);
  RegisteredFile* FindRecord(const unsigned short* path);
  bool Loaded() const { return m_working != nullptr; }

  int32_t m_cursor = -1;                // next record for Next; -1 while not loaded
  IXmlDocument* m_document = nullptr;   // counted; holds the working element
  IXmlElement* m_working = nullptr;     // `Registered_Files` in m_document; null while not loaded
  TArray<RegisteredFile> m_records;
  IPrefs* m_prefs = nullptr;            // counted from Load to Close
  std::atomic<int32_t> m_refs{0};
};
