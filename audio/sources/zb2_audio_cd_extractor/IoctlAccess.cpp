#include "audio/sources/zb2_audio_cd_extractor/IoctlAccess.h"

#include <vector>

#include "audio/sources/zb2_audio_cd_extractor/CdNotices.h"
#include "platform/Time.h"

namespace {

// The test read of the open attempt: the track's first four sectors.
constexpr uint32_t kTestSectors = 4;
// A drive that answers an I/O error is asked again this much later.
constexpr uint32_t kIoErrorRetryMs = 1;

}  // namespace

bool IoctlAccess::Open(const std::string& drive, uint32_t startSector, uint8_t*) {
  Close();
  m_drive = platform::CdDrive::Open(drive);
  if (!m_drive) return false;
  std::vector<uint8_t> test(kTestSectors * platform::kCdSectorBytes);
  platform::CdReadError error;
  if (m_drive->ReadAudio(startSector, kTestSectors, test.data(), &error) < 0) {
    m_drive.reset();
    return false;
  }
  if (!m_drive->LockTray(true)) CdTrayBeep(true);
  // The capability probe stands where the drive's geometry was read: a drive
  // that does not answer it is not used (and its tray is let go again).
  if (!m_drive->ProbeCapabilities()) {
    Close();
    return false;
  }
  return true;
}

void IoctlAccess::Close() {
  if (!m_drive) return;
  if (!m_drive->LockTray(false)) CdTrayBeep(false);
  m_drive.reset();
}

int64_t IoctlAccess::ReadChunk(uint32_t sector, uint32_t count, uint8_t* buffer) {
  if (!m_drive) return kReadFailed;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    platform::CdReadError error = platform::CdReadError::kNone;
    const int64_t got = m_drive->ReadAudio(sector, count, buffer, &error);
    if (got >= 0) return got;
    // Only an I/O error is worth another try; any other failure is final.
    if (error != platform::CdReadError::kIoDevice) return kReadFailed;
    platform::SleepMs(kIoErrorRetryMs);
  }
  return kReadFailed;
}
