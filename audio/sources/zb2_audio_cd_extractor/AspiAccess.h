// AspiAccess: the CD reader's access through SCSI command blocks sent to the
// CD devices of the pass-through (platform::ScsiPassThrough), and the pieces
// of it that work on a pass-through of the caller's: the device scan, the
// read test that picks a device and a read command, and the command blocks.
//
// The devices found by the first scan and the device selected last are kept
// process-wide (AspiDeviceList::Process()), so later opens skip the scan.
//
// Threading: the list has its own lock, which its users hold around a scan,
// a read test and every look at the records; an AspiAccess belongs to one
// reader, which calls it under its device lock (that lock before the list's).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/sources/zb2_audio_cd_extractor/CdAccessMethod.h"
#include "framework/foundation/CriticalSection.h"
#include "platform/CdDrive.h"

// The longest command block the reader builds.
constexpr int kMaxCdbBytes = 12;
// Read types: the command (and its form) a device reads raw audio sectors with.
//   1, 2     READ CD (0xBE), byte 9 = 0x10 or 0xF0, 12 bytes
//   3, 4, 8  READ(10) (0x28), 10 bytes
//   5        vendor read 0xD8 (count in bytes 8 and 9), 12 bytes
//   6, 7     vendor read 0xD4, 10 bytes
// Any other type leaves the opcode 0 (10 bytes). The start sector stands
// big-endian in bytes 2 to 5, byte 1 holds the logical unit × 32, the count
// is big-endian in bytes 7 and 8 unless said otherwise.
constexpr uint8_t kNoReadType = 0;
// The order the read test tries the types in after the preferred one.
inline constexpr uint8_t kReadTypeOrder[] = {2, 1, 8, 4, 5, 6, 7, 3};

// Fills cdb (kMaxCdbBytes, zeroed by the caller) with the read of count
// sectors from start by readType; answers the block's length.
int BuildReadCdb(uint8_t* cdb, uint8_t lun, uint8_t readType, uint32_t start, uint32_t count);

struct AspiDeviceRecord {
  std::string name;  // vendor and product identification, "(n)" after the n-th like it
  uint8_t target = 0;
  uint8_t adapter = 0;
  uint8_t lun = 0;
  uint8_t readType = kNoReadType;  // the type found to work on the device
};

struct AspiDeviceList {
  // The records of this process's first scan and the selected one.
  static AspiDeviceList& Process();

  CriticalSection lock;
  std::vector<AspiDeviceRecord> records;
  int selected = -1;  // -1: none
};

// Appends a record for every CD-ROM or write-once device of every adapter
// (targets and logical units 0 to 7 each); false when none was counted.
bool ScanAspiDevices(platform::ScsiPassThrough& scsi, AspiDeviceList& list);

// What the read test answers: the status of its last round, or these.
enum AspiReadTest : int {
  kAspiReadWorks = platform::kScsiComplete,
  kAspiReadNoRoom = platform::kScsiFailed,  // the buffer cannot hold count sectors
};
// Tries every record in order with every read type (the preferred one first
// when it is not 0, then kReadTypeOrder) until one reads count sectors from
// start three times in a row into buffer with data; the one that works
// becomes the selected record, its type is kept in it and written to
// *readType. Buffers that still hold the fill pattern count as failed reads.
int TestAspiRead(platform::ScsiPassThrough& scsi, AspiDeviceList& list, uint8_t* buffer, uint32_t length,
                 uint32_t start, uint32_t count, uint8_t* readType);

class AspiAccess final : public CdAccessMethod {
 public:
  // The time a command may take before it is given up.
  static constexpr uint32_t kCommandTimeoutMs = 10000;
  // The reading thread stores at most one chunk per this many milliseconds.
  static constexpr uint32_t kChunkPaceMs = 50;

  ~AspiAccess() override { Close(); }

  bool Open(const std::string& drive, uint32_t startSector, uint8_t* readType) override;
  void Close() override;
  int64_t ReadChunk(uint32_t sector, uint32_t count, uint8_t* buffer) override;
  uint32_t PaceMs() const override { return kChunkPaceMs; }

 private:
  // The tray lock of the selected device; false when it refused.
  bool PreventRemoval(bool prevent);

  std::unique_ptr<platform::ScsiPassThrough> m_scsi;
  AspiDeviceRecord m_device;  // the device selected at open
};
