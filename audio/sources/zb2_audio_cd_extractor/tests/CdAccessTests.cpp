// The CD reader's two ways to the drive, below the module: the command blocks
// of every read type, the device scan (with a pass-through of the test's own
// that has several drives), the read test that chooses a device and a read
// type, and the drive path's retries, against the platform's image drive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sources/zb2_audio_cd_extractor/AspiAccess.h"
#include "audio/sources/zb2_audio_cd_extractor/IoctlAccess.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/CdImageFixture.h"

namespace {

using testsupport::CdImageFixture;
using testsupport::ScopedEnv;

constexpr uint32_t kSector = platform::kCdSectorBytes;

// Every byte of the start, the count and the unit differs from its neighbours, so a swapped or
// shifted byte shows. Start 0x00012345 must appear as 00 01 23 45 in bytes 2 to 5, and unit 1 as
// 0x20 in byte 1, because the unit sits in the top three bits.
TEST(ReadCdb, EveryReadTypeGivesItsBytes) {
  constexpr uint32_t kStart = 0x00012345;
  constexpr uint32_t kCount = 0x0102;
  constexpr uint8_t kLun = 1;
  const struct {
    uint8_t readType;
    // What BuildReadCdb must return. The count 0x0102 moves with the form: bytes 6 to 8 for 0xBE,
    // 6 to 9 for 0xD8, and 7 to 8 in the ten-byte blocks. An unknown type still gives a ten-byte
    // block, with opcode 0 and no count.
    int length;
    std::vector<uint8_t> bytes;  // all kMaxCdbBytes of the block
  } cases[] = {
      {1, 12, {0xBE, 0x20, 0x00, 0x01, 0x23, 0x45, 0x00, 0x01, 0x02, 0x10, 0x00, 0x00}},
      {2, 12, {0xBE, 0x20, 0x00, 0x01, 0x23, 0x45, 0x00, 0x01, 0x02, 0xF0, 0x00, 0x00}},
      {3, 10, {0x28, 0x20, 0x00, 0x01, 0x23, 0x45, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00}},
      {4, 10, {0x28, 0x20, 0x00, 0x01, 0x23, 0x45, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00}},
      {5, 12, {0xD8, 0x20, 0x00, 0x01, 0x23, 0x45, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00}},
      {6, 10, {0xD4, 0x20, 0x00, 0x01, 0x23, 0x45, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00}},
      {7, 10, {0xD4, 0x20, 0x00, 0x01, 0x23, 0x45, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00}},
      {8, 10, {0x28, 0x20, 0x00, 0x01, 0x23, 0x45, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00}},
      {kNoReadType, 10, {0x00, 0x20, 0x00, 0x01, 0x23, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {9, 10, {0x00, 0x20, 0x00, 0x01, 0x23, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.readType));
    // Zeroed first, so that bytes BuildReadCdb does not write compare as zero in the full-length
    // check.
    uint8_t cdb[kMaxCdbBytes] = {};
    EXPECT_EQ(c.length, BuildReadCdb(cdb, kLun, c.readType, kStart, kCount));
    EXPECT_EQ(c.bytes, std::vector<uint8_t>(cdb, cdb + kMaxCdbBytes));
  }
}

// A pass-through with drives at chosen places, all answering the same
// identification, and a disk (type 0) the scan must pass over.
class ScriptedPassThrough final : public platform::ScsiPassThrough {
 public:
  // One place on the bus and the type DeviceType answers for it. The scan test expects types 5 and
  // 4 to be listed and type 0 to be left out.
  struct Device {
    int adapter, target, lun, type;
  };
  explicit ScriptedPassThrough(std::vector<Device> devices) : m_devices(std::move(devices)) {}
  // Devices given to the constructor have to sit on adapter 0 or 1 to lie within this count.
  int AdapterCount() override { return 2; }
  int DeviceType(int adapter, int target, int lun) override {
    const Device* d = Find(adapter, target, lun);
    return d ? d->type : platform::kNoDevice;
  }
  int Execute(int adapter, int target, int lun, const uint8_t* cdb, int, platform::ScsiDirection, void* buffer,
              uint32_t length, uint32_t) override {
    // Only an INQUIRY to a listed unit with room for 36 bytes succeeds. Every other command fails,
    // reads included, so this class can serve the scan but not the read test.
    if (!Find(adapter, target, lun) || cdb[0] != 0x12 || length < 36) return platform::kScsiFailed;
    // Recorded after the checks, so a refused command leaves no trace in the list.
    inquiries.push_back(cdb[1]);
    std::memset(buffer, 0, length);
    // The 24 characters fill bytes 8 to 31: eight for the vendor and sixteen for the product,
    // padded with spaces. The terminating zero is not copied.
    std::memcpy(static_cast<uint8_t*>(buffer) + 8, "ACME    CD-ROM 9000     ", 24);
    return platform::kScsiComplete;
  }
  std::vector<uint8_t> inquiries;  // byte 1 of every INQUIRY sent

 private:
  // The pointer goes into m_devices, which does not change after construction. Null means that
  // nothing is at that place.
  const Device* Find(int adapter, int target, int lun) const {
    for (const Device& d : m_devices)
      if (d.adapter == adapter && d.target == target && d.lun == lun) return &d;
    return nullptr;
  }
  std::vector<Device> m_devices;
};

// Four devices give three records: the type 0 one is skipped. The first drive keeps the plain name
// and later ones with the same name get "(1)" and "(2)", in scan order. Trailing spaces stay part
// of the name.
TEST(AspiScan, IdenticalDrivesKeepApartByNumber) {
  ScriptedPassThrough scsi({{0, 0, 0, 5}, {0, 3, 0, 0}, {1, 2, 1, 5}, {1, 7, 7, 4}});
  AspiDeviceList list;
  ASSERT_TRUE(ScanAspiDevices(scsi, list));
  ASSERT_EQ(3u, list.records.size());
  const std::string id = "ACME    CD-ROM 9000     ";
  const struct {
    std::string name;
    int adapter, target, lun;
  } expected[] = {{id, 0, 0, 0}, {id + "(1)", 1, 2, 1}, {id + "(2)", 1, 7, 7}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].name, list.records[i].name);
    EXPECT_EQ(expected[i].adapter, list.records[i].adapter);
    EXPECT_EQ(expected[i].target, list.records[i].target);
    EXPECT_EQ(expected[i].lun, list.records[i].lun);
    EXPECT_EQ(kNoReadType, list.records[i].readType);
  }
  // Each INQUIRY names its unit in byte 1.
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x20, 0xE0}), scsi.inquiries);

  ScriptedPassThrough none({{0, 0, 0, 0}});
  AspiDeviceList empty;
  EXPECT_FALSE(ScanAspiDevices(none, empty));
  EXPECT_TRUE(empty.records.empty());
}

class CdImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image = CdImageFixture::Make(folder.dir, {1.0, 0.7});
    ASSERT_FALSE(image.cue.empty()) << "sox made no image";
  }
  // `from` counts from the track's own start, not the disc's. The range has to lie inside the
  // track, as nothing here checks it.
  std::vector<uint8_t> SectorsOf(size_t track, uint32_t from, uint32_t count) const {
    const auto& t = image.tracks[track];
    return std::vector<uint8_t>(t.begin() + long(from) * kSector, t.begin() + long(from + count) * kSector);
  }

  testsupport::ScopedTempDir folder;
  CdImageFixture image;
};

TEST_F(CdImageTest, ReadTestChoosesTheTypeTheDriveAccepts) {
  ScopedEnv cd("ZB2_CD_IMAGE", image.cue.c_str());
  const uint32_t start = image.starts[1];
  const struct {
    const char* faults;
    uint8_t preferred;
    int answer;
    // The type expected in both readType and the selected record. A failed test leaves readType at
    // the preferred value instead.
    uint8_t chosen;
  } cases[] = {
      {"", kNoReadType, kAspiReadWorks, 2},                        // READ CD, whole sectors, comes first
      {"opcodes=D8", kNoReadType, kAspiReadWorks, 5},              // the vendor read 0xD8 only
      {"opcodes=D8/28", 4, kAspiReadWorks, 4},                     // the preferred type goes first
      {"opcodes=BE/28,stale=BE", kNoReadType, kAspiReadWorks, 8},  // READ CD returns without data
      {"opcodes=D4,stale=D4", kNoReadType, platform::kScsiFailed, kNoReadType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    ScopedEnv faults("ZB2_CD_FAULTS", c.faults);
    auto scsi = platform::ScsiPassThrough::Open();
    ASSERT_NE(nullptr, scsi);
    AspiDeviceList list;
    ASSERT_TRUE(ScanAspiDevices(*scsi, list));
    // Exactly the four sectors asked for, which is the smallest size the read test accepts.
    std::vector<uint8_t> buffer(4 * kSector);
    uint8_t readType = c.preferred;
    EXPECT_EQ(c.answer, TestAspiRead(*scsi, list, buffer.data(), uint32_t(buffer.size()), start, 4, &readType));
    if (c.answer != kAspiReadWorks) {
      EXPECT_EQ(-1, list.selected);
      EXPECT_EQ(c.preferred, readType);
      continue;
    }
    EXPECT_EQ(0, list.selected);
    EXPECT_EQ(c.chosen, readType);
    EXPECT_EQ(c.chosen, list.records[0].readType);
    EXPECT_EQ(SectorsOf(1, 0, 4), buffer) << "the last round read the track's first sectors";
  }
}

TEST_F(CdImageTest, ReadTestRefusesASmallBufferAndAnEmptyList) {
  ScopedEnv cd("ZB2_CD_IMAGE", image.cue.c_str());
  ScopedEnv faults("ZB2_CD_FAULTS", nullptr);
  auto scsi = platform::ScsiPassThrough::Open();
  ASSERT_NE(nullptr, scsi);
  std::vector<uint8_t> buffer(4 * kSector);
  uint8_t readType = kNoReadType;
  AspiDeviceList empty;
  EXPECT_NE(kAspiReadWorks, TestAspiRead(*scsi, empty, buffer.data(), uint32_t(buffer.size()), 0, 4, &readType));
  EXPECT_EQ(-1, empty.selected);
  AspiDeviceList list;
  ASSERT_TRUE(ScanAspiDevices(*scsi, list));
  // One byte short of four sectors (9407 instead of 9408) is refused, and the caller's read type
  // stays as it was.
  EXPECT_EQ(kAspiReadNoRoom, TestAspiRead(*scsi, list, buffer.data(), uint32_t(buffer.size()) - 1, 0, 4, &readType));
  EXPECT_EQ(kNoReadType, readType);
}

// Up to four attempts per chunk while the drive answers I/O errors; any other
// error ends at once.
TEST_F(CdImageTest, DrivePathRetriesIoErrors) {
  ScopedEnv cd("ZB2_CD_IMAGE", image.cue.c_str());
  // Ten sectors into the track: past the four sectors Open reads as its test, so the faults are
  // not used up there, yet inside the 26-sector chunk read below.
  const uint32_t lba = image.starts[1] + 10;
  const std::string ioErrors = "ioerror=" + std::to_string(lba) + ":";
  const struct {
    std::string faults;
    bool delivered;
  } cases[] = {
      {ioErrors + "3", true},
      {ioErrors + "4", false},
      {"readerror=" + std::to_string(lba), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    ScopedEnv faults("ZB2_CD_FAULTS", c.faults.c_str());
    IoctlAccess access;
    uint8_t readType = kNoReadType;
    ASSERT_TRUE(access.Open("D:", image.starts[1], &readType));
    std::vector<uint8_t> chunk(26 * kSector);
    // With three errors the fourth attempt delivers the chunk; with four, kReadAttempts is used up
    // and the read fails.
    const int64_t got = access.ReadChunk(image.starts[1], 26, chunk.data());
    if (!c.delivered) {
      EXPECT_EQ(CdAccessMethod::kReadFailed, got);
      continue;
    }
    ASSERT_EQ(int64_t(chunk.size()), got);
    EXPECT_EQ(SectorsOf(1, 0, 26), chunk);
  }
}

TEST_F(CdImageTest, OpenAttemptsFailWithoutTheirDrive) {
  ScopedEnv cd("ZB2_CD_IMAGE", image.cue.c_str());
  uint8_t readType = kNoReadType;
  {
    // The drive path refuses the test read of a drive that reads only 0xD8.
    ScopedEnv faults("ZB2_CD_FAULTS", "opcodes=D8");
    IoctlAccess ioctl;
    EXPECT_FALSE(ioctl.Open("D:", image.starts[0], &readType));
  }
  ScopedEnv faults("ZB2_CD_FAULTS", "nopassthrough");
  AspiAccess aspi;
  EXPECT_FALSE(aspi.Open("D:", image.starts[0], &readType));
  // Neither failed attempt may change the read type, so the caller's value survives a switch
  // between the two ways.
  EXPECT_EQ(kNoReadType, readType);
}

}  // namespace
