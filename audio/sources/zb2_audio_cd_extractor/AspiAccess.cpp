#include "audio/sources/zb2_audio_cd_extractor/AspiAccess.h"

#include <cstring>
#include <iterator>

#include "audio/sources/zb2_audio_cd_extractor/CdNotices.h"

namespace {

constexpr uint8_t kOpReadCd = 0xBE;
constexpr uint8_t kOpRead10 = 0x28;
constexpr uint8_t kOpVendorD8 = 0xD8;
constexpr uint8_t kOpVendorD4 = 0xD4;
constexpr uint8_t kOpInquiry = 0x12;
constexpr uint8_t kOpPreventAllow = 0x1E;
// Byte 9 of READ CD: which parts of each sector come back.
constexpr uint8_t kReadCdUserData = 0x10;
constexpr uint8_t kReadCdWholeSector = 0xF0;
constexpr int kShortCdb = 6;
constexpr int kMediumCdb = 10;
constexpr int kLongCdb = 12;
// byte 1 of every block: the logical unit in its top three bits
constexpr int kLunShift = 5;

constexpr int kDeviceTypeWriteOnce = 4;
constexpr int kDeviceTypeCdRom = 5;
constexpr int kTargetsPerAdapter = 8;
constexpr int kUnitsPerTarget = 8;
constexpr uint32_t kInquiryBytes = 36;
// The vendor and product identification in an INQUIRY answer.
constexpr int kIdentificationAt = 8;
constexpr int kIdentificationBytes = 24;
// A record's name keeps at most this many characters.
constexpr size_t kMaxNameLength = 254;

// The read test: rounds per read type, its fill byte, and the run of 32-bit
// words still holding the fill that shows a device returned without data.
constexpr int kTestRounds = 3;
constexpr uint8_t kFillByte = 0xAA;
constexpr uint32_t kFillWord = 0xAAAAAAAAu;
constexpr uint32_t kStaleWords = 8;
// The open attempt reads the track's first four sectors.
constexpr uint32_t kTestSectors = 4;

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void PutBe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

// Eight consecutive words (at 4-byte steps from the start) that still hold
// the fill: the device completed the command without writing its data.
bool StillFilled(const uint8_t* buffer, uint32_t length) {
  uint32_t run = 0;
  for (uint32_t at = 0; at + 4 <= length; at += 4) {
    uint32_t word;
    std::memcpy(&word, buffer + at, 4);
    run = word == kFillWord ? run + 1 : 0;
    if (run == kStaleWords) return true;
  }
  return false;
}

// One read type on one device: three rounds, the last of which must read.
int TryReadType(platform::ScsiPassThrough& scsi, const AspiDeviceRecord& device, uint8_t readType, uint8_t* buffer,
                uint32_t length, uint32_t start, uint32_t count) {
  uint8_t cdb[kMaxCdbBytes] = {};
  const int cdbLength = BuildReadCdb(cdb, device.lun, readType, start, count);
  int status = platform::kScsiFailed;
  for (int round = 0; round < kTestRounds; ++round) {
    std::memset(buffer, kFillByte, length);
    status = scsi.Execute(device.adapter, device.target, device.lun, cdb, cdbLength, platform::ScsiDirection::kIn,
                          buffer, length, AspiAccess::kCommandTimeoutMs);
    if (status != platform::kScsiComplete) break;
    if (StillFilled(buffer, length)) status = platform::kScsiFailed;
  }
  return status;
}

// The name of a new record: its identification, and "(n)" when the names of
// n records before it contain the identification already.
std::string RecordName(const AspiDeviceList& list, const uint8_t* inquiry) {
  const char* id = reinterpret_cast<const char*>(inquiry + kIdentificationAt);
  std::string identification(id, strnlen(id, kIdentificationBytes));
  int alike = 0;
  for (const AspiDeviceRecord& r : list.records)
    if (r.name.find(identification) != std::string::npos) ++alike;
  if (alike > 0) identification += "(" + std::to_string(alike) + ")";
  if (identification.size() > kMaxNameLength) identification.resize(kMaxNameLength);
  return identification;
}

void ReportMissingPassThrough() {
  const char* const lines[] = {"LoadLibrary:", "WNASPI32.DLL not found.",
                               "Please install an updated ASPI manager (see Help for details)."};
  ShowCdMessage(NoticeIcon::kError, "Error", lines, int(std::size(lines)));
}

}  // namespace

int BuildReadCdb(uint8_t* cdb, uint8_t lun, uint8_t readType, uint32_t start, uint32_t count) {
  cdb[1] = uint8_t(lun << kLunShift);
  PutBe32(cdb + 2, start);
  switch (readType) {
    case 1:
    case 2:
      cdb[0] = kOpReadCd;
      PutBe16(cdb + 7, count);
      cdb[9] = readType == 1 ? kReadCdUserData : kReadCdWholeSector;
      return kLongCdb;
    case 3:
    case 4:
    case 8:
      cdb[0] = kOpRead10;
      PutBe16(cdb + 7, count);
      return kMediumCdb;
    case 5:
      cdb[0] = kOpVendorD8;
      PutBe16(cdb + 8, count);
      return kLongCdb;
    case 6:
    case 7:
      cdb[0] = kOpVendorD4;
      PutBe16(cdb + 7, count);
      return kMediumCdb;
    default:
      return kMediumCdb;
  }
}

AspiDeviceList& AspiDeviceList::Process() {
  static AspiDeviceList list;
  return list;
}

bool ScanAspiDevices(platform::ScsiPassThrough& scsi, AspiDeviceList& list) {
  int counted = 0;
  for (int adapter = 0; adapter < scsi.AdapterCount(); ++adapter)
    for (int target = 0; target < kTargetsPerAdapter; ++target)
      for (int lun = 0; lun < kUnitsPerTarget; ++lun) {
        const int type = scsi.DeviceType(adapter, target, lun);
        if (type != kDeviceTypeCdRom && type != kDeviceTypeWriteOnce) continue;
        ++counted;
        const uint8_t inquiry[kShortCdb] = {kOpInquiry, uint8_t(lun << kLunShift), 0, 0, uint8_t(kInquiryBytes), 0};
        uint8_t answer[kInquiryBytes] = {};
        if (scsi.Execute(adapter, target, lun, inquiry, kShortCdb, platform::ScsiDirection::kIn, answer, kInquiryBytes,
                         AspiAccess::kCommandTimeoutMs) != platform::kScsiComplete)
          continue;
        AspiDeviceRecord record;
        record.name = RecordName(list, answer);
        record.target = uint8_t(target);
        record.adapter = uint8_t(adapter);
        record.lun = uint8_t(lun);
        list.records.push_back(record);
      }
  return counted > 0;
}

int TestAspiRead(platform::ScsiPassThrough& scsi, AspiDeviceList& list, uint8_t* buffer, uint32_t length,
                 uint32_t start, uint32_t count, uint8_t* readType) {
  list.selected = -1;
  if (uint64_t(length) < uint64_t(count) * platform::kCdSectorBytes) return kAspiReadNoRoom;
  int status = platform::kScsiFailed;
  for (size_t i = 0; i < list.records.size(); ++i) {
    std::vector<uint8_t> order;
    if (*readType != kNoReadType) order.push_back(*readType);
    order.insert(order.end(), std::begin(kReadTypeOrder), std::end(kReadTypeOrder));
    for (uint8_t type : order) {
      status = TryReadType(scsi, list.records[i], type, buffer, length, start, count);
      if (status != kAspiReadWorks) continue;
      list.selected = int(i);
      list.records[i].readType = type;
      *readType = type;
      return kAspiReadWorks;
    }
  }
  return status;
}

bool AspiAccess::Open(const std::string&, uint32_t startSector, uint8_t* readType) {
  Close();
  // The pass-through is what the ASPI manager was; without it the attempt
  // fails as when the manager's library is missing.
  m_scsi = platform::ScsiPassThrough::Open();
  if (!m_scsi) {
    ReportMissingPassThrough();
    return false;
  }
  AspiDeviceList& list = AspiDeviceList::Process();
  {
    LockGuard guard(list.lock);
    std::vector<uint8_t> test(kTestSectors * platform::kCdSectorBytes);
    const bool found = !list.records.empty() || ScanAspiDevices(*m_scsi, list);
    if (!found || TestAspiRead(*m_scsi, list, test.data(), uint32_t(test.size()), startSector, kTestSectors,
                               readType) != kAspiReadWorks) {
      m_scsi.reset();
      return false;
    }
    m_device = list.records[size_t(list.selected)];
  }
  if (!PreventRemoval(true)) CdTrayBeep(true);
  return true;
}

void AspiAccess::Close() {
  if (!m_scsi) return;
  if (!PreventRemoval(false)) CdTrayBeep(false);
  m_scsi.reset();
}

bool AspiAccess::PreventRemoval(bool prevent) {
  const uint8_t cdb[kShortCdb] = {
      kOpPreventAllow, uint8_t(m_device.lun << kLunShift), 0, 0, uint8_t(prevent ? 1 : 0), 0};
  return m_scsi->Execute(m_device.adapter, m_device.target, m_device.lun, cdb, kShortCdb, platform::ScsiDirection::kOut,
                         nullptr, 0, kCommandTimeoutMs) == platform::kScsiComplete;
}

int64_t AspiAccess::ReadChunk(uint32_t sector, uint32_t count, uint8_t* buffer) {
  if (!m_scsi) return kReadFailed;
  uint8_t cdb[kMaxCdbBytes] = {};
  const int cdbLength = BuildReadCdb(cdb, m_device.lun, m_device.readType, sector, count);
  const uint32_t length = count * platform::kCdSectorBytes;
  if (m_scsi->Execute(m_device.adapter, m_device.target, m_device.lun, cdb, cdbLength, platform::ScsiDirection::kIn,
                      buffer, length, kCommandTimeoutMs) != platform::kScsiComplete)
    return kReadFailed;
  return int64_t(length);
}
