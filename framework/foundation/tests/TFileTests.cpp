/*
 * Exercises TFile in its two modes, on disk through a path and an open mode, and in memory over a
 * caller's block, then the free functions that delete, rename, classify and create paths. Seek,
 * Read, Write and Truncate work from a current position in both modes, but the modes differ at the
 * edges: at the end a disk read succeeds with 0 bytes while a memory read fails. Copies of a TFile
 * share one handle, its position and the loaded content. Disk tests build their files in the
 * fixture's temporary folder, and some checks read /proc, so they need Linux.
 */
#include "framework/foundation/TFile.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testsupport::Narrow;
using testsupport::ReadFileBytes;
using testsupport::Wide;
using testsupport::WriteFileBytes;

// The iterator's own descriptor is counted too. It is there in every call, so only the difference
// between two counts means something.
int OpenDescriptors() {
  int n = 0;
  for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

class TFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_root.dir.empty()); }
  std::string Path(const std::string& name) const { return m_root / name; }

  testsupport::ScopedTempDir m_root;
};

// A growable block for memory mode: realloc-backed, counting its calls.
struct GrowableBlock {
  static int calls;
  static bool refuse;
  static bool Resize(void** block, uint64_t, uint64_t newSize) {
    ++calls;
    if (refuse) return false;
    // Asks for at least 1 byte, because realloc with size 0 may free the block and return null,
    // which would look like a failure. When realloc fails, *block is untouched and the old block
    // stays valid.
    void* p = std::realloc(*block, newSize ? static_cast<size_t>(newSize) : 1);
    if (!p) return false;
    *block = p;
    return true;
  }
};
int GrowableBlock::calls = 0;
bool GrowableBlock::refuse = false;

TEST_F(TFileTest, OpenModesOnExistingAndMissingFiles) {
  // In these rows bits 0x30 of the mode decide what happens to the file: 0xA5 & 0x30 is 0x20, so
  // it acts as the open-existing rows do, and 0x96 & 0x30 is 0x10, so it empties the file. A
  // refused create-new leaves the 3 old bytes alone.
  struct Case {
    uint32_t mode;
    bool existing;
    bool opens;
    int64_t sizeAfter;  // -1: the file does not exist afterwards
  } cases[] = {
      {0x03, true, false, 3}, {0x03, false, true, 0},    // create new
      {0x13, true, true, 0},  {0x13, false, true, 0},    // create always
      {0x23, true, true, 3},  {0x23, false, false, -1},  // open existing
      {0x33, true, true, 3},  {0x33, false, true, 0},    // open always
      {0xA5, true, true, 3},  {0xA5, false, false, -1},  // reading the configuration
      {0xB3, true, true, 3},  {0x96, true, true, 0},     // rewriting it; the console log
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string path = Path("mode" + std::to_string(i++));
    if (c.existing) WriteFileBytes(path, "old");
    TFile file;
    EXPECT_EQ(c.opens, file.Open(path.c_str(), c.mode)) << std::hex << c.mode << " existing " << c.existing;
    if (c.opens) {
      uint64_t size = 99;
      EXPECT_TRUE(file.GetSize(&size));
      EXPECT_EQ(static_cast<uint64_t>(c.sizeAfter), size) << std::hex << c.mode;
    }
    file.Close();
    std::error_code ec;
    int64_t onDisk = fs::exists(path) ? static_cast<int64_t>(fs::file_size(path, ec)) : -1;
    EXPECT_EQ(c.sizeAfter, onDisk) << std::hex << c.mode << " existing " << c.existing;
  }
}

TEST_F(TFileTest, ReadOnlyFilesRefuseWrites) {
  std::string path = Path("ro");
  WriteFileBytes(path, "abc");
  TFile file;
  ASSERT_TRUE(file.Open(path.c_str(), 0x21));
  // Starts at 7 to show that a refused write sets the count to 0.
  uint64_t written = 7;
  EXPECT_FALSE(file.Write("x", 1, &written));
  EXPECT_EQ(0u, written);
  EXPECT_EQ(TFile::kFailed, file.Truncate());
  EXPECT_EQ("abc", ReadFileBytes(path));

  char block[4] = {'a', 'b', 'c', 'd'};
  // The same object moves from the disk file to a block. The third argument allows writes, so
  // false makes the block read-only.
  ASSERT_TRUE(file.OpenMemory(block, 4, false, W(u"mem"), nullptr));
  EXPECT_FALSE(file.Write("x", 1, &written));
  EXPECT_EQ(TFile::kFailed, file.Truncate());
  EXPECT_EQ('a', block[0]);
}

TEST_F(TFileTest, EndOfFileAndEmptyRequests) {
  std::string path = Path("end");
  WriteFileBytes(path, "12345");
  TFile disk;
  ASSERT_TRUE(disk.Open(path.c_str(), 0x21));
  EXPECT_EQ(5, disk.Seek(0, TFile::kFromEnd));
  char buffer[8];
  uint64_t got = 9;
  EXPECT_TRUE(disk.Read(buffer, sizeof buffer, &got));  // a disk file at its end: true, nothing
  EXPECT_EQ(0u, got);
  EXPECT_EQ(0u, disk.BytesLeft());

  char block[5] = {'1', '2', '3', '4', '5'};
  TFile memory;
  ASSERT_TRUE(memory.OpenMemory(block, 5, true, nullptr, nullptr));
  EXPECT_EQ(5, memory.Seek(0, TFile::kFromEnd));
  got = 9;
  EXPECT_FALSE(memory.Read(buffer, sizeof buffer, &got));  // a memory file at its end: false
  EXPECT_EQ(0u, got);
  // Back at the start there are 5 bytes left, so the two refusals below come from the length 0 and
  // not from the end of the block.
  EXPECT_EQ(0, memory.Seek(0, TFile::kFromStart));
  EXPECT_FALSE(memory.Write("x", 0, &got));  // 0 bytes: false
  EXPECT_FALSE(memory.Read(buffer, 0, &got));
  EXPECT_EQ(5u, memory.BytesLeft());

  TFile closed;
  EXPECT_FALSE(closed.Read(buffer, 1, &got));
  EXPECT_FALSE(closed.Write("x", 1, &got));
  EXPECT_EQ(TFile::kFailed, closed.Seek(0, TFile::kFromStart));
  EXPECT_FALSE(closed.GetSize(&got));
  EXPECT_EQ(0u, got);
  EXPECT_EQ(0u, closed.BytesLeft());
  EXPECT_EQ(TFile::kFailed, closed.Truncate());
  EXPECT_FALSE(closed.Close());
  EXPECT_FALSE(memory.OpenMemory(nullptr, 5, true, nullptr, nullptr));
}

TEST_F(TFileTest, CopiesShareTheHandleUntilTheLastCloses) {
  std::string path = Path("shared");
  WriteFileBytes(path, "abcdef");
  int before = OpenDescriptors();
  {
    TFile a;
    ASSERT_TRUE(a.Open(Wide(path).Chars(), 0xA5));
    TFile b(a);
    TFile c;
    c = b;
    EXPECT_EQ(before + 1, OpenDescriptors());  // one handle for the three
    TStringW name;
    EXPECT_EQ(path, Narrow(c.GetPath(name)));

    char buffer[3];
    uint64_t got = 0;
    // Reading two bytes through a moves the shared position to 2, so b reads "cd" and c gets the
    // last two, "ef", although it asks for 3.
    ASSERT_TRUE(a.Read(buffer, 2, &got));
    EXPECT_TRUE(a.Close());
    EXPECT_EQ(0u, Narrow(a.GetPath(name)).size());
    // The handle (and with it the position) is the one a had.
    ASSERT_TRUE(b.Read(buffer, 2, &got));
    EXPECT_EQ("cd", std::string(buffer, got));
    EXPECT_TRUE(b.Close());
    EXPECT_EQ(before + 1, OpenDescriptors());
    TFile& same = c;
    c = same;  // self-assignment keeps the file
    ASSERT_TRUE(c.Read(buffer, 3, &got));
    EXPECT_EQ("ef", std::string(buffer, got));
    EXPECT_TRUE(c.Close());
    EXPECT_FALSE(c.Close());
    EXPECT_EQ(before, OpenDescriptors());  // the last copy closed the handle
  }
  EXPECT_EQ(before, OpenDescriptors());
}

TEST_F(TFileTest, LockDataSharesOneCopyAmongCopies) {
  std::string path = Path("content");
  WriteFileBytes(path, "whole content");
  TFile a;
  ASSERT_TRUE(a.Open(path.c_str(), 0xA5));
  const void* data = nullptr;
  uint64_t size = 0;
  ASSERT_TRUE(a.LockData(&data, &size));
  ASSERT_EQ(13u, size);
  EXPECT_EQ(0, std::memcmp(data, "whole content", 13));
  TFile b = a;
  const void* again = nullptr;
  ASSERT_TRUE(b.LockData(&again, &size));
  EXPECT_EQ(data, again);  // the copy answers the shared record, not a new read
  a.ReleaseData();
  a.Close();
  EXPECT_EQ(0, std::memcmp(again, "whole content", 13));  // still held by b
  b.ReleaseData();
  EXPECT_FALSE(TFile().LockData(&data, &size));

  char block[3] = {'x', 'y', 'z'};
  TFile memory;
  ASSERT_TRUE(memory.OpenMemory(block, 3, false, nullptr, nullptr));
  ASSERT_TRUE(memory.LockData(&data, &size));
  // In memory mode the answer is the caller's block itself and not a copy, so the pointer lasts
  // only as long as that block.
  EXPECT_EQ(static_cast<const void*>(block), data);
  EXPECT_EQ(3u, size);
}

TEST_F(TFileTest, MemoryBlockGrowsThroughItsCallback) {
  GrowableBlock::calls = 0;
  GrowableBlock::refuse = false;
  void* block = std::malloc(4);
  std::memcpy(block, "abcd", 4);
  TFile file;
  ASSERT_TRUE(file.OpenMemory(block, 4, true, W(u"grow"), &GrowableBlock::Resize));
  uint64_t written = 0;
  ASSERT_EQ(2, file.Seek(2, TFile::kFromStart));
  ASSERT_TRUE(file.Write("XYZ", 3, &written));  // runs past the end
  EXPECT_EQ(3u, written);
  ASSERT_TRUE(file.Write("!!", 2, &written));  // at the end exactly: an append
  // The size went from 4 to 2 + 3 = 5 and then to 5 + 2 = 7, with one resize for each write.
  EXPECT_EQ(1 + 1, GrowableBlock::calls);
  uint64_t size = 0;
  ASSERT_TRUE(file.GetSize(&size));
  EXPECT_EQ(7u, size);
  const void* data = nullptr;
  ASSERT_TRUE(file.LockData(&data, &size));
  EXPECT_EQ("abXYZ!!", std::string(static_cast<const char*>(data), size));

  GrowableBlock::refuse = true;
  EXPECT_FALSE(file.Write("?", 1, &written));
  ASSERT_TRUE(file.GetSize(&size));
  EXPECT_EQ(7u, size);  // a refused resize changes nothing
  GrowableBlock::refuse = false;

  ASSERT_EQ(3, file.Seek(3, TFile::kFromStart));
  // Truncate cuts at the current position and answers the new size, so "abXYZ!!" becomes "abX".
  EXPECT_EQ(3, file.Truncate());
  ASSERT_TRUE(file.LockData(&data, &size));
  EXPECT_EQ("abX", std::string(static_cast<const char*>(data), size));
  // Resize may have moved the memory, so block can be stale by now and the pointer from LockData
  // is the current one. Freeing it is left to the caller who supplied the block.
  std::free(const_cast<void*>(data));
}

TEST_F(TFileTest, FixedMemoryBlockCutsWritesAtItsEnd) {
  char block[4] = {'a', 'b', 'c', 'd'};
  TFile file;
  ASSERT_TRUE(file.OpenMemory(block, 4, true, nullptr, nullptr));
  uint64_t written = 0;
  ASSERT_EQ(2, file.Seek(2, TFile::kFromStart));
  // Only 2 bytes fit between position 2 and the end. The write still succeeds, so a caller has to
  // compare written with the length it asked for.
  ASSERT_TRUE(file.Write("XYZ", 3, &written));
  EXPECT_EQ(2u, written);
  EXPECT_EQ(0, std::memcmp(block, "abXY", 4));
  EXPECT_FALSE(file.Write("Z", 1, &written));  // at the end, nothing to grow with
  StringArrayA lines;
  lines.Append("toolong");
  ASSERT_EQ(0, file.Seek(0, TFile::kFromStart));
  EXPECT_FALSE(file.WriteLines(lines));  // a short write fails the lines
}

TEST_F(TFileTest, MemorySeekIsBounded) {
  char block[10] = {};
  TFile file;
  ASSERT_TRUE(file.OpenMemory(block, 10, false, nullptr, nullptr));
  // Each row starts from position 4 in a block of 10, and a refused seek leaves it there. Position
  // 10, just past the last byte, is allowed, but 4 + 7 = 11 is not. INT64_MAX added to 4 would
  // overflow a signed sum, so the range check must not let it wrap.
  struct Case {
    int64_t offset;
    int whence;
    int64_t answer;
    int64_t positionAfter;
  } cases[] = {
      {0, TFile::kFromStart, 0, 0},
      {10, TFile::kFromStart, 10, 10},
      {11, TFile::kFromStart, TFile::kFailed, 4},
      {-1, TFile::kFromStart, TFile::kFailed, 4},
      {3, TFile::kFromCurrent, 7, 7},
      {-4, TFile::kFromCurrent, 0, 0},
      {-5, TFile::kFromCurrent, TFile::kFailed, 4},
      {7, TFile::kFromCurrent, TFile::kFailed, 4},
      {0, TFile::kFromEnd, 10, 10},
      {-3, TFile::kFromEnd, 7, 7},
      {1, TFile::kFromEnd, TFile::kFailed, 4},
      {-11, TFile::kFromEnd, TFile::kFailed, 4},
      {INT64_MAX, TFile::kFromCurrent, TFile::kFailed, 4},
      {INT64_MIN, TFile::kFromEnd, TFile::kFailed, 4},
      {5, 3, 0, 0},  // an unknown origin rewinds
  };
  for (const Case& c : cases) {
    ASSERT_EQ(4, file.Seek(4, TFile::kFromStart));
    EXPECT_EQ(c.answer, file.Seek(c.offset, c.whence)) << c.offset << " whence " << c.whence;
    EXPECT_EQ(c.positionAfter, file.Seek(0, TFile::kFromCurrent)) << c.offset << " whence " << c.whence;
  }
}

// Whatever origin expresses the target, a seek then a read gives the bytes at
// that offset, in both modes.
TEST_F(TFileTest, SeekThenReadGivesTheBytesAtThatOffset) {
  // The fixed seed gives the same data and the same seeks in each run, so a failing round can be
  // repeated.
  std::mt19937 random(20240611u);
  std::string data(5000, '\0');
  for (char& c : data) c = static_cast<char>(random());
  std::string path = Path("random");
  WriteFileBytes(path, data);

  TFile disk, memory;
  ASSERT_TRUE(disk.Open(path.c_str(), 0x61));
  ASSERT_TRUE(memory.OpenMemory(&data[0], data.size(), false, nullptr, nullptr));
  const int64_t size = static_cast<int64_t>(data.size());
  for (int round = 0; round < 400; ++round) {
    for (TFile* file : {&disk, &memory}) {
      bool isMemory = file == &memory;
      int64_t current = file->Seek(0, TFile::kFromCurrent);
      // The + 1 lets the target be the end itself, where disk and memory reads answer differently.
      int64_t target = static_cast<int64_t>(random() % (data.size() + 1));
      int whence = static_cast<int>(random() % 3);
      // Turns the target into an offset for the chosen origin: target 4900 of 5000 is 4900 from
      // the start, -100 from the end, and 3900 from a current position of 1000.
      int64_t offset = whence == TFile::kFromStart ? target
                       : whence == TFile::kFromEnd ? target - size
                                                   : target - current;
      ASSERT_EQ(target, file->Seek(offset, whence)) << "round " << round << " memory " << isMemory;
      uint64_t want = 1 + random() % 700;
      std::string buffer(want, '\0');
      uint64_t got = 99;
      bool ok = file->Read(&buffer[0], want, &got);
      uint64_t expected = std::min<uint64_t>(want, static_cast<uint64_t>(size - target));
      EXPECT_EQ(isMemory ? expected > 0 : true, ok) << "round " << round;
      ASSERT_EQ(expected, got) << "round " << round << " memory " << isMemory;
      EXPECT_EQ(data.substr(static_cast<size_t>(target), expected), buffer.substr(0, expected)) << "round " << round;
      EXPECT_EQ(target + static_cast<int64_t>(expected), file->Seek(0, TFile::kFromCurrent));
    }
  }
}

TEST_F(TFileTest, PositionsAndSizesPast4GiB) {
  // This is 5368709123. Kept in 32 bits it would become 1073741827, so a cut offset or size shows
  // up in the checks below.
  const int64_t far = (int64_t{5} << 30) + 3;  // beyond any 32-bit field
  std::string path = Path("sparse");
  TFile file;
  ASSERT_TRUE(file.Open(path.c_str(), 0x53));
  // A disk file accepts a position beyond its end, which a memory file refuses. The one byte
  // written there makes the size far + 1.
  ASSERT_EQ(far, file.Seek(far, TFile::kFromStart));
  uint64_t written = 0;
  ASSERT_TRUE(file.Write("Z", 1, &written));
  uint64_t size = 0;
  ASSERT_TRUE(file.GetSize(&size));
  EXPECT_EQ(static_cast<uint64_t>(far + 1), size);
  EXPECT_EQ(far + 1, file.Seek(0, TFile::kFromEnd));
  EXPECT_EQ(far, file.Seek(-1, TFile::kFromEnd));
  EXPECT_EQ(1u, file.BytesLeft());
  char c = 0;
  uint64_t got = 0;
  ASSERT_TRUE(file.Read(&c, 1, &got));
  EXPECT_EQ('Z', c);
  // The read left the position at far + 1, so the offset is -1073741828 and the target 4294967296,
  // the first value that 32 bits cannot hold.
  EXPECT_EQ(int64_t{1} << 32, file.Seek((int64_t{1} << 32) - far - 1, TFile::kFromCurrent));
  EXPECT_EQ(int64_t{1} << 32, file.Truncate());
  EXPECT_EQ(static_cast<uintmax_t>(int64_t{1} << 32), fs::file_size(path));
}

TEST_F(TFileTest, ReadLinesSplitsAtBreaksAcrossPieces) {
  // CR and LF each end a line and empty lines are dropped, so a CR LF pair yields no extra line. A
  // line longer than one piece has to be joined again, as the 600 bytes show.
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\n\r\nb", {"a", "b"}},
      {std::string(600, 'x'), {std::string(600, 'x')}},
      // CR as the last byte of the first 512-byte piece, LF as the first of the next.
      {std::string(511, 'p') + "\r\nq", {std::string(511, 'p'), "q"}},
      {std::string(300, 'm') + "\n" + std::string(400, 'n') + "\r", {std::string(300, 'm'), std::string(400, 'n')}},
      {"\n\r\r\n", {}},
      {"", {}},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string path = Path("lines" + std::to_string(i++));
    WriteFileBytes(path, c.text);
    TFile disk;
    ASSERT_TRUE(disk.Open(path.c_str(), 0xA5));
    TFile memory;
    // OpenMemory may refuse an empty text, and that is accepted here, but ReadLines must still
    // succeed and give no lines. The block is opened without write access because the text is
    // const.
    ASSERT_TRUE(memory.OpenMemory(const_cast<char*>(c.text.data()), c.text.size(), false, nullptr, nullptr) ||
                c.text.empty());
    for (TFile* file : {&disk, &memory}) {
      StringArrayA out;
      // ReadLines must clear what the array held before, or this entry would show up in got.
      out.Append("stale");
      EXPECT_TRUE(file->ReadLines(out));
      std::vector<std::string> got;
      for (const TStringA& line : out) got.push_back(line.Chars());
      EXPECT_EQ(c.lines, got) << "case " << i << (file == &memory ? " memory" : " disk");
    }
  }
}

TEST_F(TFileTest, WriteLinesEndsEachLineWithCrLf) {
  StringArrayA lines;
  lines.Append("a");
  // An empty string is written as a bare CR LF. ReadLines drops empty lines, so reading this file
  // back would give only "a" and "b".
  lines.Append("");
  lines.Append("b");
  std::string path = Path("written");
  TFile file;
  ASSERT_TRUE(file.Open(path.c_str(), 0x96));
  EXPECT_TRUE(file.WriteLines(lines));
  file.Close();
  EXPECT_EQ("a\r\n\r\nb\r\n", ReadFileBytes(path));
}

TEST_F(TFileTest, DeleteRenameAndPathKind) {
  std::string a = Path("a.txt"), b = Path("b.txt"), dir = Path("dir");
  WriteFileBytes(a, "A");
  WriteFileBytes(b, "B");
  fs::create_directory(dir);
  // The kind is 2 for a file, 3 for a folder and 0 for a missing or null path.
  EXPECT_EQ(2, GetPathKindW(Wide(a).Chars()));
  EXPECT_EQ(3, GetPathKindW(Wide(dir).Chars()));
  EXPECT_EQ(0, GetPathKindW(Wide(Path("none")).Chars()));
  EXPECT_EQ(0, GetPathKindW(nullptr));

  // The target exists: the move is refused and both files stay as they were.
  EXPECT_FALSE(RenameFileW9x(Wide(b).Chars(), Wide(a).Chars()));
  EXPECT_EQ("A", ReadFileBytes(a));
  EXPECT_EQ("B", ReadFileBytes(b));
  std::string c = Path("c.txt");
  // The new name comes first and the existing file second, the reverse of std::rename.
  EXPECT_TRUE(RenameFileW9x(Wide(c).Chars(), Wide(a).Chars()));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ("A", ReadFileBytes(c));
  EXPECT_FALSE(RenameFileW9x(nullptr, Wide(c).Chars()));

  EXPECT_TRUE(DeleteFileW9x(Wide(c).Chars()));
  EXPECT_FALSE(fs::exists(c));
  EXPECT_FALSE(DeleteFileW9x(Wide(c).Chars()));
  EXPECT_FALSE(DeleteFileW9x(Wide(dir).Chars()));  // a folder is not deleted as a file
  EXPECT_TRUE(fs::is_directory(dir));

  TStringW module;
  ASSERT_TRUE(GetModulePath(module));
  EXPECT_EQ(fs::canonical("/proc/self/exe").string(), Narrow(module));
}

TEST_F(TFileTest, CreateDirectoriesAnswersTheLastLevel) {
  std::string deep = Path("x/y/z");
  EXPECT_TRUE(CreateDirectories(Wide(deep).Chars()));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_FALSE(CreateDirectories(Wide(deep).Chars()));  // the full path existed
  EXPECT_TRUE(CreateDirectories((m_root.dir + "\\back\\slash").c_str()));
  EXPECT_TRUE(fs::is_directory(Path("back/slash")));
  // A trailing slash does not count as a level of its own, so the answer is still about "trail".
  EXPECT_TRUE(CreateDirectories(Path("trail/").c_str()));
  EXPECT_TRUE(fs::is_directory(Path("trail")));
  // The cast picks the 8-bit overload, since a bare nullptr would fit the 16-bit one as well.
  EXPECT_FALSE(CreateDirectories(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(CreateDirectories(W(u"")));
}

TEST_F(TFileTest, CreateDirectoryTreeBuildsBelowTheExistingPrefix) {
  WriteFileBytes(Path("plain"), "f");
  const int rootLength = static_cast<int>(m_root.dir.size());
  // The rows run in order and build on each other: the third makes n1/n2, so the fifth has only
  // "more" to add. The position is the index of the first component that is not an existing
  // folder: "/n1/n2/" has 7 characters, hence rootLength + 7. Answer 1 means folders were made, 2
  // that none were although a prefix exists, and 0 that there was no prefix to start from.
  struct Case {
    std::string path;
    int answer;
    int position;  // -1: left as it was
    bool existsAfter;
  } cases[] = {
      {m_root.dir, 2, -1, true},
      {m_root.dir + "/", 2, -1, true},
      {m_root.dir + "/n1/n2/n3", 1, rootLength + 1, true},
      {m_root.dir + "\\w1\\w2\\", 1, rootLength + 1, true},
      {m_root.dir + "/n1/n2/more", 1, rootLength + 7, true},
      {m_root.dir + "/plain/sub", 2, rootLength + 1, false},  // a file is in the way
      {"tfile-tree-missing-relative/a", 0, -1, false},        // no prefix exists
      {"tfile-tree-missing-plain", 0, -1, false},
  };
  for (const Case& c : cases) {
    int position = -1;
    EXPECT_EQ(c.answer, CreateDirectoryTree(Wide(c.path).Chars(), &position)) << c.path;
    EXPECT_EQ(c.position, position) << c.path;
    std::string native = c.path;
    // On Linux std::filesystem takes a backslash as part of a name, so the path is rewritten
    // before the check.
    for (char& ch : native)
      if (ch == '\\') ch = '/';
    EXPECT_EQ(c.existsAfter, fs::is_directory(native)) << c.path;
  }
  EXPECT_EQ(1, CreateDirectoryTree(Wide(m_root.dir + "/nopos/x").Chars(), nullptr));
  EXPECT_EQ(0, CreateDirectoryTree(nullptr, nullptr));
}

}  // namespace
