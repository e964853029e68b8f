#pragma once
// CdDrive and ScsiPassThrough: audio CD drives, reached two ways. CdDrive is the drive's own control
// path (the table of contents, raw audio reads of whole 2352-byte sectors, the tray lock, a probe of
// the drive's capabilities); ScsiPassThrough sends command blocks to CD devices (SG_IO), each device
// named by a host adapter, a target and a logical unit.
//
// Drives: the drive text "D:" names /dev/sr0, "E:" /dev/sr1 and so on (an empty text: /dev/sr0); the
// pass-through lists /dev/sr0, /dev/sr1 ... as host adapters 0, 1 ..., each with one device at target
// 0, logical unit 0.
//
// The image drive: when the environment variable ZB2_CD_IMAGE names a CUE sheet (FILE "x.bin"
// BINARY, TRACK nn AUDIO, INDEX 01 mm:ss:ff), both paths reach one drive that plays the BIN file
// beside it instead of any device. ZB2_CD_FAULTS (comma-separated) makes that drive misbehave, for
// tests of what lies above:
//   ioerror=<lba>:<n>  the first n raw reads that cover sector lba fail with an I/O error
//   readerror=<lba>    every raw read that covers sector lba fails with another error
//   short=<n>          raw reads deliver at most n sectors
//   opcodes=<hex>[/<hex>...]  the only read opcodes the drive accepts (0xBE READ CD is the raw-read
//                      path's own), e.g. opcodes=D8
//   stale=<hex>        commands of that opcode complete without writing their buffer
//   nopassthrough      the pass-through cannot be had
//   nolock             the tray cannot be locked or unlocked
// The variables are read when a drive or the pass-through is opened.
//
// Threading: a drive or pass-through object belongs to its opener; its callers serialise their
// calls (the CD reader's device lock).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t kCdSectorBytes = 2352;
// Sectors per second of CD audio, and the two seconds before the first track.
constexpr uint32_t kCdSectorsPerSecond = 75;
constexpr uint32_t kCdLeadInSectors = 150;

struct CdTrack {
  int number;
  uint32_t start;    // logical block address of its first sector
  uint32_t sectors;  // its length
};

enum class CdReadError { kNone, kIoDevice, kOther };
// ReadAudio's answer when nothing could be read.
constexpr int64_t kCdReadFailed = -1;

class CdDrive {
 public:
  // The drive the text names (see above); null when it cannot be opened.
  static std::unique_ptr<CdDrive> Open(const std::string& drive);
  virtual ~CdDrive() = default;

  // The audio tracks in order; false when the table cannot be read.
  virtual bool ReadToc(std::vector<CdTrack>* tracks) = 0;
  // sectors raw sectors from lba into buffer (sectors × 2352 bytes of room): the bytes read (a whole
  // number of sectors, possibly fewer than asked), or kCdReadFailed with *error telling the kind of
  // failure.
  virtual int64_t ReadAudio(uint32_t lba, uint32_t sectors, void* buffer, CdReadError* error) = 0;
  // Prevents (true) or allows (false) the tray's opening.
  virtual bool LockTray(bool lock) = 0;
  // Whether the drive answers a query of its capabilities.
  virtual bool ProbeCapabilities() = 0;
};

enum class ScsiDirection { kNone, kIn, kOut };

// The status of an executed command block.
enum ScsiStatus : int {
  kScsiPending = 0,
  kScsiComplete = 1,
  kScsiAborted = 2,
  kScsiFailed = 4,
};
// DeviceType's answer where no device answers.
constexpr int kNoDevice = -1;

class ScsiPassThrough {
 public:
  // Null when no pass-through can be had.
  static std::unique_ptr<ScsiPassThrough> Open();
  virtual ~ScsiPassThrough() = default;

  virtual int AdapterCount() = 0;
  // The peripheral device type (5 CD-ROM, 4 write-once ...) of the device, or kNoDevice when there is
  // none.
  virtual int DeviceType(int adapter, int target, int lun) = 0;
  // Sends the command block; the buffer is read (kOut) or written (kIn). A ScsiStatus.
  virtual int Execute(int adapter, int target, int lun, const uint8_t* cdb, int cdbLength, ScsiDirection direction,
                      void* buffer, uint32_t length, uint32_t timeoutMs) = 0;
};

}  // namespace platform
