#include "platform/CdDrive.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/File.h"
#include "platform/Process.h"

namespace platform {

namespace {

constexpr uint8_t kOpInquiry = 0x12;
constexpr uint8_t kOpPreventAllow = 0x1E;
constexpr uint8_t kOpRead10 = 0x28;
constexpr uint8_t kOpReadCd = 0xBE;
constexpr uint8_t kOpVendorD4 = 0xD4;
constexpr uint8_t kOpVendorD8 = 0xD8;
constexpr int kDeviceTypeCdRom = 5;
constexpr size_t kInquiryBytes = 36;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// The image drive's faults, from ZB2_CD_FAULTS.
struct Faults {
  int64_t ioErrorLba = -1;
  int ioErrors = 0;
  int64_t readErrorLba = -1;
  uint32_t shortSectors = 0;
  std::vector<uint8_t> opcodes;  // empty: every read opcode
  int staleOpcode = -1;
  bool noPassThrough = false;
  bool noLock = false;

  bool Accepts(uint8_t opcode) const {
    return opcodes.empty() || std::find(opcodes.begin(), opcodes.end(), opcode) != opcodes.end();
  }
};

Faults ReadFaults() {
  Faults f;
  std::string text;
  if (!GetEnvironment("ZB2_CD_FAULTS", &text)) return f;
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (key == "ioerror") {
      std::sscanf(value.c_str(), "%lld:%d", reinterpret_cast<long long*>(&f.ioErrorLba), &f.ioErrors);
    } else if (key == "readerror") {
      f.readErrorLba = std::strtoll(value.c_str(), nullptr, 10);
    } else if (key == "short") {
      f.shortSectors = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "opcodes") {
      std::stringstream codes(value);
      std::string code;
      while (std::getline(codes, code, '/')) f.opcodes.push_back(uint8_t(std::strtoul(code.c_str(), nullptr, 16)));
    } else if (key == "stale") {
      f.staleOpcode = int(std::strtoul(value.c_str(), nullptr, 16));
    } else if (key == "nopassthrough") {
      f.noPassThrough = true;
    } else if (key == "nolock") {
      f.noLock = true;
    }
  }
  return f;
}

// A disc from a CUE sheet and its BIN file.
class CdImage {
 public:
  bool Load(const std::string& cue) {
    std::ifstream in(cue);
    if (!in) return false;
    const size_t slash = cue.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : cue.substr(0, slash);
    std::string line, bin;
    int track = 0;
    while (std::getline(in, line)) {
      std::stringstream words(line);
      std::string word;
      words >> word;
      if (word == "FILE") {
        const size_t open = line.find('"'), close = line.rfind('"');
        if (open == std::string::npos || close <= open) return false;
        bin = line.substr(open + 1, close - open - 1);
        if (bin.empty() || bin[0] != '/') bin = dir + "/" + bin;
      } else if (word == "TRACK") {
        words >> track;
      } else if (word == "INDEX") {
        int index = 0, m = 0, s = 0, f = 0;
        char c1 = 0, c2 = 0;
        words >> index >> m >> c1 >> s >> c2 >> f;
        if (index == 1 && track > 0)
          m_tracks.push_back({track, uint32_t((m * 60 + s) * int(kCdSectorsPerSecond) + f), 0});
      }
    }
    if (bin.empty() || m_tracks.empty()) return false;
    if (!m_file.Open(bin.c_str(), kFileRead, FileCreate::OpenExisting, FileHint::Random)) return false;
    const int64_t size = m_file.Size();
    if (size < 0) return false;
    m_sectors = uint32_t(uint64_t(size) / kCdSectorBytes);
    for (size_t i = 0; i < m_tracks.size(); ++i) {
      const uint32_t end = i + 1 < m_tracks.size() ? m_tracks[i + 1].start : m_sectors;
      if (end < m_tracks[i].start) return false;
      m_tracks[i].sectors = end - m_tracks[i].start;
    }
    return true;
  }
  const std::vector<CdTrack>& Tracks() const { return m_tracks; }
  // The sectors that exist from lba on, at most count: the bytes read, kCdReadFailed on a file failure.
  int64_t Read(uint32_t lba, uint32_t count, void* buffer) {
    if (lba >= m_sectors) return 0;
    const uint32_t n = std::min(count, m_sectors - lba);
    if (m_file.Seek(int64_t(lba) * kCdSectorBytes, 0) < 0) return kCdReadFailed;
    size_t got = 0;
    if (!m_file.Read(buffer, size_t(n) * kCdSectorBytes, &got)) return kCdReadFailed;
    return int64_t(got / kCdSectorBytes * kCdSectorBytes);
  }

 private:
  NativeFile m_file;
  std::vector<CdTrack> m_tracks;
  uint32_t m_sectors = 0;
};

std::shared_ptr<CdImage> OpenImage() {
  std::string cue;
  if (!GetEnvironment("ZB2_CD_IMAGE", &cue) || cue.empty()) return nullptr;
  auto image = std::make_shared<CdImage>();
  return image->Load(cue) ? image : nullptr;
}

class ImageDrive final : public CdDrive {
 public:
  ImageDrive(std::shared_ptr<CdImage> image, Faults faults) : m_image(std::move(image)), m_faults(std::move(faults)) {}
  bool ReadToc(std::vector<CdTrack>* tracks) override {
    *tracks = m_image->Tracks();
    return true;
  }
  int64_t ReadAudio(uint32_t lba, uint32_t sectors, void* buffer, CdReadError* error) override {
    *error = CdReadError::kNone;
    const auto covers = [&](int64_t at) { return at >= int64_t(lba) && at < int64_t(lba) + int64_t(sectors); };
    if (!m_faults.Accepts(kOpReadCd) || covers(m_faults.readErrorLba)) {
      *error = CdReadError::kOther;
      return kCdReadFailed;
    }
    if (covers(m_faults.ioErrorLba) && m_faults.ioErrors > 0) {
      --m_faults.ioErrors;
      *error = CdReadError::kIoDevice;
      return kCdReadFailed;
    }
    if (m_faults.shortSectors && sectors > m_faults.shortSectors) sectors = m_faults.shortSectors;
    int64_t got = m_image->Read(lba, sectors, buffer);
    if (got < 0) *error = CdReadError::kOther;
    return got;
  }
  bool LockTray(bool) override { return !m_faults.noLock; }
  bool ProbeCapabilities() override { return true; }

 private:
  std::shared_ptr<CdImage> m_image;
  Faults m_faults;
};

// The image drive as one device on one host adapter.
class ImagePassThrough final : public ScsiPassThrough {
 public:
  ImagePassThrough(std::shared_ptr<CdImage> image, Faults faults)
      : m_image(std::move(image)), m_faults(std::move(faults)) {}
  int AdapterCount() override { return 1; }
  int DeviceType(int adapter, int target, int lun) override {
    return adapter == 0 && target == 0 && lun == 0 ? kDeviceTypeCdRom : kNoDevice;
  }
  int Execute(int adapter, int target, int lun, const uint8_t* cdb, int cdbLength, ScsiDirection, void* buffer,
              uint32_t length, uint32_t) override {
    if (DeviceType(adapter, target, lun) < 0 || !cdb || cdbLength < 6) return kScsiFailed;
    const uint8_t op = cdb[0];
    if (int(op) == m_faults.staleOpcode) return kScsiComplete;
    switch (op) {
      case kOpInquiry: {
        if (!buffer || length < kInquiryBytes) return kScsiFailed;
        uint8_t* answer = static_cast<uint8_t*>(buffer);
        std::memset(answer, 0, kInquiryBytes);
        answer[0] = kDeviceTypeCdRom;
        std::memcpy(answer + 8, "ZIMBREL CD IMAGE DRIVE  ", 24);
        return kScsiComplete;
      }
      case kOpPreventAllow:
        return m_faults.noLock ? kScsiFailed : kScsiComplete;
      case kOpReadCd:
      case kOpRead10:
      case kOpVendorD4:
      case kOpVendorD8: {
        if (!m_faults.Accepts(op) || cdbLength < 10) return kScsiFailed;
        const uint32_t lba = Be32(cdb + 2);
        const uint32_t count = op == kOpVendorD8 ? Be16(cdb + 8) : Be16(cdb + 7);
        if (!buffer || uint64_t(length) < uint64_t(count) * kCdSectorBytes) return kScsiFailed;
        return m_image->Read(lba, count, buffer) == int64_t(count) * kCdSectorBytes ? kScsiComplete : kScsiFailed;
      }
      default:
        return kScsiFailed;
    }
  }

 private:
  std::shared_ptr<CdImage> m_image;
  Faults m_faults;
};

std::string DevicePath(int index) { return "/dev/sr" + std::to_string(index); }

// A drive letter's device: "D:" the first.
int DriveIndex(const std::string& drive) {
  if (drive.empty()) return 0;
  const char letter = char(drive[0] & ~0x20);
  return letter >= 'D' && letter <= 'Z' ? letter - 'D' : -1;
}

class LinuxDrive final : public CdDrive {
 public:
  explicit LinuxDrive(int fd) : m_fd(fd) {}
  ~LinuxDrive() override { ::close(m_fd); }
  bool ReadToc(std::vector<CdTrack>* tracks) override {
    cdrom_tochdr header;
    if (::ioctl(m_fd, CDROMREADTOCHDR, &header) < 0) return false;
    tracks->clear();
    std::vector<uint32_t> starts;
    for (int t = header.cdth_trk0; t <= header.cdth_trk1 + 1; ++t) {
      cdrom_tocentry entry;
      std::memset(&entry, 0, sizeof entry);
      entry.cdte_track = uint8_t(t > header.cdth_trk1 ? CDROM_LEADOUT : t);
      entry.cdte_format = CDROM_LBA;
      if (::ioctl(m_fd, CDROMREADTOCENTRY, &entry) < 0) return false;
      starts.push_back(uint32_t(entry.cdte_addr.lba));
      if (t <= header.cdth_trk1) tracks->push_back({t, uint32_t(entry.cdte_addr.lba), 0});
    }
    for (size_t i = 0; i < tracks->size(); ++i) (*tracks)[i].sectors = starts[i + 1] - starts[i];
    return true;
  }
  int64_t ReadAudio(uint32_t lba, uint32_t sectors, void* buffer, CdReadError* error) override {
    cdrom_read_audio request;
    std::memset(&request, 0, sizeof request);
    request.addr.lba = int(lba);
    request.addr_format = CDROM_LBA;
    request.nframes = int(sectors);
    request.buf = static_cast<uint8_t*>(buffer);
    if (::ioctl(m_fd, CDROMREADAUDIO, &request) < 0) {
      *error = errno == EIO ? CdReadError::kIoDevice : CdReadError::kOther;
      return kCdReadFailed;
    }
    *error = CdReadError::kNone;
    return int64_t(request.nframes) * kCdSectorBytes;
  }
  bool LockTray(bool lock) override { return ::ioctl(m_fd, CDROM_LOCKDOOR, lock ? 1 : 0) >= 0; }
  bool ProbeCapabilities() override { return ::ioctl(m_fd, CDROM_GET_CAPABILITY, 0) >= 0; }

 private:
  int m_fd;
};

class LinuxPassThrough final : public ScsiPassThrough {
 public:
  explicit LinuxPassThrough(std::vector<int> fds) : m_fds(std::move(fds)) {}
  ~LinuxPassThrough() override {
    for (int fd : m_fds) ::close(fd);
  }
  int AdapterCount() override { return int(m_fds.size()); }
  int DeviceType(int adapter, int target, int lun) override {
    if (adapter < 0 || adapter >= int(m_fds.size()) || target != 0 || lun != 0) return kNoDevice;
    uint8_t cdb[6] = {kOpInquiry, 0, 0, 0, uint8_t(kInquiryBytes), 0};
    uint8_t answer[kInquiryBytes] = {};
    if (Execute(adapter, target, lun, cdb, 6, ScsiDirection::kIn, answer, sizeof answer, 10000) != kScsiComplete)
      return kNoDevice;
    return answer[0] & 0x1F;
  }
  int Execute(int adapter, int target, int lun, const uint8_t* cdb, int cdbLength, ScsiDirection direction,
              void* buffer, uint32_t length, uint32_t timeoutMs) override {
    if (adapter < 0 || adapter >= int(m_fds.size()) || target != 0 || lun != 0 || !cdb || cdbLength <= 0)
      return kScsiFailed;
    uint8_t sense[32] = {};
    sg_io_hdr_t io;
    std::memset(&io, 0, sizeof io);
    io.interface_id = 'S';
    io.dxfer_direction = direction == ScsiDirection::kIn    ? SG_DXFER_FROM_DEV
                         : direction == ScsiDirection::kOut ? SG_DXFER_TO_DEV
                                                            : SG_DXFER_NONE;
    io.cmd_len = uint8_t(cdbLength);
    io.cmdp = const_cast<uint8_t*>(cdb);
    io.dxfer_len = direction == ScsiDirection::kNone ? 0 : length;
    io.dxferp = direction == ScsiDirection::kNone ? nullptr : buffer;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = timeoutMs;
    if (::ioctl(m_fds[size_t(adapter)], SG_IO, &io) < 0) return kScsiFailed;
    if (io.info & SG_INFO_CHECK) return (io.duration >= timeoutMs && timeoutMs) ? kScsiAborted : kScsiFailed;
    return kScsiComplete;
  }

 private:
  std::vector<int> m_fds;
};

}  // namespace

std::unique_ptr<CdDrive> CdDrive::Open(const std::string& drive) {
  if (auto image = OpenImage()) return std::unique_ptr<CdDrive>(new ImageDrive(image, ReadFaults()));
  std::string path;
  if (GetEnvironment("ZB2_CD_IMAGE", &path) && !path.empty()) return nullptr;  // an image that does not load
  const int index = DriveIndex(drive);
  if (index < 0) return nullptr;
  const int fd = ::open(DevicePath(index).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<CdDrive>(new LinuxDrive(fd));
}

std::unique_ptr<ScsiPassThrough> ScsiPassThrough::Open() {
  std::string path;
  if (GetEnvironment("ZB2_CD_IMAGE", &path) && !path.empty()) {
    Faults faults = ReadFaults();
    auto image = OpenImage();
    if (!image || faults.noPassThrough) return nullptr;
    return std::unique_ptr<ScsiPassThrough>(new ImagePassThrough(image, std::move(faults)));
  }
  std::vector<int> fds;
  for (int i = 0;; ++i) {
    const int fd = ::open(DevicePath(i).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) break;
    fds.push_back(fd);
  }
  if (fds.empty()) return nullptr;
  return std::unique_ptr<ScsiPassThrough>(new LinuxPassThrough(std::move(fds)));
}

}  // namespace platform
