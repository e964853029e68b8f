// IoctlAccess: the CD reader's access through the drive's own control path
// (platform::CdDrive): raw audio reads, the tray lock and the capability probe.
#pragma once

#include <memory>

#include "audio/sources/zb2_audio_cd_extractor/CdAccessMethod.h"
#include "platform/CdDrive.h"

class IoctlAccess final : public CdAccessMethod {
 public:
  // Attempts per chunk when the drive answers with an I/O error.
  static constexpr int kReadAttempts = 4;

  ~IoctlAccess() override { Close(); }

  bool Open(const std::string& drive, uint32_t startSector, uint8_t* readType) override;
  void Close() override;
  int64_t ReadChunk(uint32_t sector, uint32_t count, uint8_t* buffer) override;
  uint32_t PaceMs() const override { return 0; }

 private:
  std::unique_ptr<platform::CdDrive> m_drive;
};
