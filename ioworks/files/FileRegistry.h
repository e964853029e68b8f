// RegisteredFiles: the file registry behind IFileRegistry (see that header for
// the stored form and the threading contract). The ioworks module makes a new
// one per request.
#pragma once

#include <cstdint>

#include "framework/foundation/QorObject.h"
#include "framework/foundation/TArray.h"
#include "ioworks/files/IFileRegistry.h"

class RegisteredFiles final : public QorObject<RegisteredFiles, IFileRegistry> {
 public:
  // QueryInterface answers -15 for every interface.
  static constexpr Face kFaces[] = {Face::None()};

  // Starts at count 0: the creator counts it once (AddRef).
  RegisteredFiles();
  // A loaded registry is closed (written back) first.
  ~RegisteredFiles();

  int Load(IPrefs* prefs) override;
  int Scan(const unsigned short* pattern, const FindFilesFlags& flags) override;
  int Remove(const unsigned short* pattern, uint32_t flags) override;
  bool Next(RegisteredFile** out) override;
  bool Find(const unsigned short* path, RegisteredFile** out) override;
  bool GetAt(int index, RegisteredFile** out) override;
  bool Close() override;

  // The stored time text of a file: false when its time cannot be read.
  static bool TimeText(const unsigned short* path, TString<unsigned short>& out);

 private:
  // Sets kRegisteredModified (replacing TimeModified) or kRegisteredUnchanged
  // from the file's time; false when the time cannot be read.
  static bool CheckTime(IXmlElement* file, const TString<unsigned short>& path, uint32_t& flags);
  RegisteredFile* FindRecord(const unsigned short* path);
  bool Loaded() const { return m_working != nullptr; }

  static constexpr int32_t kNotLoaded = -1;
  int32_t m_cursor = kNotLoaded;       // next record for Next
  IXmlDocument* m_document = nullptr;  // counted; holds the working element
  IXmlElement* m_working = nullptr;    // `Registered_Files` in m_document; null while not loaded
  TArray<RegisteredFile> m_records;
  IPrefs* m_prefs = nullptr;  // counted from Load to Close
};
