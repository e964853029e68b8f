// CdAccessMethod: one way of reaching the drive, as the CD reader uses it: the
// drive's own control path (IoctlAccess) or SCSI command blocks through the
// pass-through (AspiAccess). A method makes the open attempt (the drive
// reached, the track's first sectors read, the tray locked), reads chunks of
// raw sectors for the reading thread, and releases the drive.
//
// Threading: the reader calls every operation under its device lock, so the
// calls of one method never overlap; Open and Close run on the player's
// thread, ReadChunk on the reader's thread.
#pragma once

#include <cstdint>
#include <string>

class CdAccessMethod {
 public:
  virtual ~CdAccessMethod() = default;

  // What ReadChunk answers when the drive failed for good.
  static constexpr int64_t kReadFailed = -1;

  // The open attempt on the drive ("D:", or empty for the first drive) for a
  // track from startSector. readType is the reader's setting of the command
  // to try first (0: none); a method that chooses one writes it back. False
  // when the method cannot read the track there; nothing stays held then.
  virtual bool Open(const std::string& drive, uint32_t startSector, uint8_t* readType) = 0;
  // Unlocks the tray and lets the drive go; nothing to do when not open.
  virtual void Close() = 0;
  // count raw sectors from sector into buffer (count × 2352 bytes of room):
  // the bytes read (whole sectors, possibly fewer than asked, possibly 0), or
  // kReadFailed.
  virtual int64_t ReadChunk(uint32_t sector, uint32_t count, uint8_t* buffer) = 0;
  // How long the reading thread waits before it stores each chunk it read.
  virtual uint32_t PaceMs() const = 0;
};
