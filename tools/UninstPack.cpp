// zb2_uninstpack: makes the shipped uninstaller, its program image followed by the archive its first
// phase shows its window from, and last the trailer that finds and checks that archive
// (framework/foundation/InstallerTrailer.h).
//
//   zb2_uninstpack PROGRAM ARCHIVE OUTPUT
//
// OUTPUT is PROGRAM's bytes, then ARCHIVE's, then the 24-byte trailer with ARCHIVE's length and
// CRC-32/MPEG-2; it is written beside its final name and renamed into place, executable (0755).
// Exit code 0 on success, 1 for bad arguments or an archive of 4 GiB or more, 2 when a file cannot be
// read or written.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "framework/foundation/InstallerTrailer.h"
#include "tools/ToolFiles.h"

namespace {

int Fail(int code, const std::string& message) { return ToolFail("zb2_uninstpack", code, message); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail(1, "usage: zb2_uninstpack PROGRAM ARCHIVE OUTPUT");
  const std::string output = argv[3];
  std::string program, archive;
  if (!ReadWholeFile(argv[1], program)) return Fail(2, std::string("cannot read ") + argv[1]);
  if (!ReadWholeFile(argv[2], archive)) return Fail(2, std::string("cannot read ") + argv[2]);
  if (archive.size() > UINT32_MAX) return Fail(1, "the archive passes 4 GiB");
  const InstallerTrailer trailer{static_cast<uint32_t>(archive.size()), Crc32Mpeg2(archive.data(), archive.size())};
  const std::string temporary = output + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const std::string tail = FormatInstallerTrailer(trailer);
    if (!out.write(program.data(), static_cast<std::streamsize>(program.size())) ||
        !out.write(archive.data(), static_cast<std::streamsize>(archive.size())) ||
        !out.write(tail.data(), static_cast<std::streamsize>(tail.size())) || !out.flush())
      return Fail(2, "cannot write " + temporary);
  }
  namespace fs = std::filesystem;
  std::error_code error;
  fs::permissions(temporary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec, error);
  if (!error) fs::rename(temporary, output, error);
  if (error) {
    fs::remove(temporary);
    return Fail(2, "cannot write " + output + ": " + error.message());
  }
  return 0;
}
