/*
 * Tests the archive kinds (DAF, zip, folder, memory, multi and the auto-detecting one) against
 * real packages built in a temporary directory. The first test holds the kinds that open from disk
 * to one contract, and later ones pin down where they differ: duplicate names, letter case,
 * closed-state names and who frees a buffer. Damaged input comes from patching single fields of a
 * good package, so the expected failure of each case is known. The last test feeds random
 * mutations to the fuzz target and checks only that it returns. Several ownership checks have no
 * assertion of their own and need a sanitizer build to report a fault.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/foundation/TFile.h"
#include "ioworks/archives/AutoArchive.h"
#include "ioworks/archives/DafArchive.h"
#include "ioworks/archives/FolderArchive.h"
#include "ioworks/archives/MemoryArchive.h"
#include "ioworks/archives/MultiArchive.h"
#include "ioworks/archives/ZipArchive.h"
#include "testsupport/ArchiveFixtures.h"
#include "testsupport/TestSupport.h"

// Defined in ArchiveFuzz.cpp and declared here by hand, so the signature and the C linkage must
// stay the same in both places.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

using archivefixtures::FixtureEntry;
using archivefixtures::MakeContent;
using archivefixtures::OpenMemoryFile;
using archivefixtures::PackDaf;
using archivefixtures::WriteZip;
using testsupport::Narrow;
using testsupport::ReadFileBytes;
using testsupport::ScopedTempDir;
using testsupport::Wide;
using testsupport::WriteFileBytes;

// A counted archive object, released when the holder goes.
template <typename T>
struct Held {
  T* p = new T;
  Held() { p->AddRef(); }
  ~Held() { p->Release(); }
  T* operator->() const { return p; }
  // A copy would release the object a second time without having added a reference, so copying is
  // ruled out.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

std::string Name(IArchiveSource& a) {
  TString<unsigned short> name;
  a.GetName(name);
  return Narrow(name);
}

// The entry's bytes, or "<none>" when the read answers 0.
std::string Read(IArchiveSource& a, const char* name) {
  void* buffer = nullptr;
  uint64_t size = a.ReadEntry(name, &buffer);
  // Size 0 stands for a missing entry, a failed read and an empty entry alike. In each case the
  // out pointer has to stay null, so there is nothing to free.
  if (size == 0) {
    EXPECT_EQ(buffer, nullptr);
    return "<none>";
  }
  // The bytes are copied out first because the buffer belongs to the archive and must go back to
  // the same one that lent it.
  std::string out(static_cast<const char*>(buffer), static_cast<size_t>(size));
  a.FreeBuffer(buffer);
  return out;
}

// The same as Read but by position in the listing, which also reaches entries that have no name to
// look up.
std::string ReadAt(IArchive& a, int index) {
  void* buffer = nullptr;
  uint64_t size = a.ReadEntryAt(index, &buffer);
  if (size == 0) return "<none>";
  std::string out(static_cast<const char*>(buffer), static_cast<size_t>(size));
  a.FreeBuffer(buffer);
  return out;
}

// Reads a little-endian u32 by starting at the highest byte and shifting down to at, so 68 00 00
// 00 in hex gives 104. The cast to uint8_t keeps bytes of 0x80 and above from being sign-extended
// into the upper bits. The caller makes sure that at + 3 is inside the string.
uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}
// The inverse of Le32: 2001 is 0x7D1 and is written as D1 07 00 00. It overwrites in place and
// never grows the string, so all four bytes must already exist.
void SetLe32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

// The entries every package kind below holds.
std::vector<FixtureEntry> Entries() {
  // Tests rely on the order and the sizes here: they index [1] and [2] directly, and expect 14
  // bytes for a.txt and 5000 for sub/b.bin. The last field asks for compression, so both stored
  // and compressed entries are covered, at the top level and in nested folders.
  return {{"a.txt", "hello, package", false},
          {"sub/b.bin", MakeContent(7, 5000), true},
          {"sub/deeper/c.xml", MakeContent(8, 300), false}};
}

// googletest builds a new fixture for each test, so each one gets its own tmp and file names can
// repeat between tests. Archives held in a test body are released before the fixture, and tmp with
// it, is destroyed.
class ArchiveTest : public ::testing::Test {
 protected:
  ScopedTempDir tmp;
  std::string Path(const std::string& name) const { return tmp / name; }
  bool Pack(const std::string& path, int layout, bool append, const std::vector<FixtureEntry>& entries) {
    return PackDaf(path, layout, append, entries, tmp.dir);
  }
  // A package's bytes, made with the packer.
  std::string PackBytes(int layout, const std::vector<FixtureEntry>& entries) {
    // The same path is reused by every call. That works because the package is written with append
    // off and its bytes are copied out before the next call.
    std::string path = Path("bytes.daf");
    EXPECT_TRUE(Pack(path, layout, false, entries));
    return ReadFileBytes(path);
  }
  void MakeFolder(const std::string& root, const std::vector<FixtureEntry>& entries) {
    for (const FixtureEntry& e : entries) {
      // Entry names contain slashes, so the folders above each file have to exist before it is
      // written.
      fs::create_directories(fs::path(root + "/" + e.name).parent_path());
      WriteFileBytes(root + "/" + e.name, e.data);
    }
  }
};

// ---------------------------------------------------------------------------
// One contract over every kind

TEST_F(ArchiveTest, SameEntriesReadAlikeFromEveryKindThroughAutoArchive) {
  const std::vector<FixtureEntry> entries = Entries();
  // The package does not start at offset 0 of this file, which an archive that seeks from the
  // file's start instead of the package's would get wrong.
  const std::string prefix = "#!program bytes before the package\n" + MakeContent(9, 777);
  ASSERT_TRUE(Pack(Path("v1.daf"), 1, false, entries));
  WriteFileBytes(Path("program"), prefix);
  ASSERT_TRUE(Pack(Path("program"), 2, true, entries));
  // The two folder records go into the zip on top of the three entries, yet the count expected
  // below stays 3.
  ASSERT_TRUE(WriteZip(Path("pkg.zip"), entries, {"sub/", "sub/deeper/"}));
  MakeFolder(Path("folder"), entries);

  TFile program;  // positioned at the appended package
  ASSERT_TRUE(program.Open(Path("program").c_str(), kFileModeRead | kFileModeOpenExisting));
  // OpenFile takes the package to begin at the file's current position, so this seek has to come
  // before the open.
  ASSERT_EQ(program.Seek(static_cast<int64_t>(prefix.size()), TFile::kFromStart), int64_t(prefix.size()));

  struct Case {
    const char* kind;
    // Each case opens through a different overload, so the wide path, the 8-bit path and the open
    // file are all covered by one loop.
    std::function<bool(IArchive&)> open;
  } cases[] = {
      {"DAF 1 by path", [&](IArchive& a) { return a.OpenW(Wide(Path("v1.daf")).Chars()); }},
      {"DAF 2 appended", [&](IArchive& a) { return a.OpenFile(program); }},
      {"zip by 8-bit path", [&](IArchive& a) { return a.OpenA(Path("pkg.zip").c_str()); }},
      {"folder", [&](IArchive& a) { return a.OpenW(Wide(Path("folder")).Chars()); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    Held<AutoArchive> a;
    ASSERT_TRUE(k.open(*a.p));
    ASSERT_EQ(a->GetEntryCount(), 3);
    for (const FixtureEntry& e : entries) {
      EXPECT_EQ(Read(*a.p, e.name.c_str()), e.data) << e.name;
      ArchiveEntryInfo info;
      ASSERT_TRUE(a->GetEntryInfo(e.name.c_str(), info)) << e.name;
      EXPECT_EQ(info.size, e.data.size());
      EXPECT_EQ(Narrow(TString<unsigned short>(info.name)), e.name);
    }
    // A set is compared because the kinds need not list their entries in the same order.
    std::set<std::string> listed;
    for (int i = 0; i < 3; ++i) {
      ArchiveEntryInfo info;
      ASSERT_TRUE(a->GetEntryInfoAt(i, info));
      listed.insert(info.name.Chars());
      EXPECT_EQ(ReadAt(*a.p, i).size(), info.size);
    }
    EXPECT_EQ(listed, (std::set<std::string>{"a.txt", "sub/b.bin", "sub/deeper/c.xml"}));
    ArchiveEntryInfo info;
    // Valid indexes run from 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(a->GetEntryInfoAt(3, info));
    EXPECT_EQ(Read(*a.p, "missing"), "<none>");
    EXPECT_EQ(Read(*a.p, "A.TXT"), "<none>");  // names are case-sensitive
    EXPECT_TRUE(a->Close());
    EXPECT_EQ(a->GetEntryCount(), 0);
    // Close drops the chosen kind as well, which takes the archive back to the name it has before
    // any open.
    EXPECT_EQ(Name(*a.p), "::null::");
  }
  // The appended package never moved the program file's position.
  EXPECT_EQ(program.Seek(0, TFile::kFromCurrent), int64_t(prefix.size()));
}

TEST_F(ArchiveTest, AutoArchiveWithoutAPackage) {
  Held<AutoArchive> a;
  EXPECT_EQ(Name(*a.p), "::null::");
  WriteFileBytes(Path("plain.txt"), "not a package at all");
  EXPECT_FALSE(a->OpenW(Wide(Path("plain.txt")).Chars()));
  EXPECT_FALSE(a->OpenA(Path("missing").c_str()));
  EXPECT_FALSE(a->OpenW(nullptr));
  EXPECT_EQ(Name(*a.p), "::null::");
  EXPECT_EQ(a->GetEntryCount(), 0);
  EXPECT_EQ(Read(*a.p, "a.txt"), "<none>");
  // Callers may pass on the null pointer of a failed read, even when no package was ever opened.
  a->FreeBuffer(nullptr);
  // A zip magic followed by junk: the zip kind is chosen, and stays closed.
  WriteFileBytes(Path("junk.zip"), std::string("PK\x03\x04", 4) + "junk");
  EXPECT_FALSE(a->OpenA(Path("junk.zip").c_str()));
  // The empty string is the closed zip archive's own answer. It differs from "::null::", which
  // would mean that no kind had been chosen.
  EXPECT_EQ(Name(*a.p), "");
  EXPECT_TRUE(a->Close());
}

TEST_F(ArchiveTest, AutoArchiveFreesABufferReadBeforeClose) {
  MakeFolder(Path("folder"), Entries());
  Held<AutoArchive> a;
  ASSERT_TRUE(a->OpenA(Path("folder").c_str()));
  void* buffer = nullptr;
  ASSERT_GT(a->ReadEntry("a.txt", &buffer), 0u);
  // The buffer was made by the folder archive behind the auto archive, so that link has to survive
  // Close for the FreeBuffer below to work.
  a->Close();
  a->FreeBuffer(buffer);  // the sanitizer sees a leak or a bad free otherwise
}

// ---------------------------------------------------------------------------
// DAF

TEST_F(ArchiveTest, DafVersion2DirectorySizeCountsTheStoredRecords) {
  // Both names have 13 characters, 14 with the terminator. With 2 bytes of flags and three u32
  // fields a record takes 28 bytes, so the directory ends at 48 + 56 = 104.
  std::string bytes = PackBytes(2, {{"thirteen_char", "1", false}, {"thirteen_chr2", "2", false}});
  EXPECT_EQ(Le32(bytes, 12), 104u);  // 48 + 2 * (2 + 14 + 12)
  // The two one-byte contents follow the directory directly, with no padding: 104 + 2 = 106.
  EXPECT_EQ(bytes.size(), 106u);
}

TEST_F(ArchiveTest, DafLookupRules) {
  for (int layout : {1, 2}) {
    SCOPED_TRACE(layout);
    // "first" and "last" differ in length, 5 against 4, so the checks can tell which of the two
    // entries with the same name answered.
    std::vector<FixtureEntry> entries = {
        {"same", "first", false}, {"other", MakeContent(1, 999), true}, {"same", "last", false}};
    // Appended last so that its index is 3. In a version 2 package this entry ends up without a
    // name.
    if (layout == 2) entries.push_back({"#77", "numbered", false});
    std::string bytes = PackBytes(layout, entries);
    TFile file;
    ASSERT_TRUE(OpenMemoryFile(file, bytes));
    Held<DafArchive> a;
    ASSERT_TRUE(a->OpenFile(file));
    ArchiveEntryInfo info;
    ASSERT_TRUE(a->GetEntryInfo("same", info));
    EXPECT_EQ(info.size, 5u);  // the first "same"
    // A duplicate name is resolved differently by the two calls: GetEntryInfo describes the first
    // entry, while ReadEntry returns the last. A size taken from GetEntryInfo therefore need not
    // fit the data that is read.
    EXPECT_EQ(Read(*a.p, "same"), "last");
    EXPECT_EQ(Read(*a.p, "SAME"), "<none>");
    ASSERT_TRUE(a->GetEntryInfo("other", info));
    EXPECT_TRUE(info.compressed);
    EXPECT_EQ(info.size, 999u);
    EXPECT_LT(info.storedSize, 999u);
    void* buffer = nullptr;
    EXPECT_EQ(a->ReadEntry("other", &buffer), 999u);
    a->FreeBuffer(buffer);
    if (layout == 2) {
      // An entry without a name is reached by index only. Neither the empty string nor its number
      // finds it, as the lookups below show.
      EXPECT_EQ(ReadAt(*a.p, 3), "numbered");
      ASSERT_TRUE(a->GetEntryInfoAt(3, info));
      EXPECT_TRUE(info.name.IsEmpty());
      EXPECT_FALSE(a->GetEntryInfo("", info));
      EXPECT_FALSE(a->GetEntryInfo("77", info));
    }
    EXPECT_EQ(Name(*a.p), "memory");
    a->SetName(W(u"skin"));
    EXPECT_TRUE(a->Close());
    // Only the Close that ends an open package answers true.
    EXPECT_FALSE(a->Close());
    EXPECT_EQ(a->GetEntryCount(), 0);
    EXPECT_EQ(Name(*a.p), "skin");  // kept across Close
  }
  // A DAF archive that was never opened names itself "::null::", where a closed zip or folder
  // archive answers with an empty string.
  Held<DafArchive> closed;
  EXPECT_EQ(Name(*closed.p), "::null::");
  EXPECT_EQ(closed->GetEntryCount(), 0);
}

TEST_F(ArchiveTest, DafPackageAppendedToAFileLeavesThePositionAtItsStart) {
  WriteFileBytes(Path("host"), std::string(1234, 'h'));
  ASSERT_TRUE(Pack(Path("host"), 1, true, Entries()));
  // The check by path looks at the start of the file, which holds only filler, so a package
  // appended behind it is not seen.
  EXPECT_FALSE(IsDafFile(Path("host").c_str()));
  TFile file;
  ASSERT_TRUE(file.Open(Wide(Path("host")).Chars(), kFileModeRead | kFileModeOpenExisting));
  file.Seek(1234, TFile::kFromStart);
  // DafVersionAt reads at the current position and must put it back, because OpenFile below starts
  // from the same place.
  EXPECT_EQ(DafVersionAt(file), 1);
  Held<DafArchive> a;
  ASSERT_TRUE(a->OpenFile(file));
  EXPECT_EQ(Read(*a.p, "sub/b.bin"), Entries()[1].data);
  EXPECT_EQ(file.Seek(0, TFile::kFromCurrent), 1234);
}

// Crafted packages, made by patching a good one: every count and size is held
// against the file before anything is allocated, and a lie about the inflated
// size fails the read.
TEST_F(ArchiveTest, CraftedDafFailsCleanly) {
  const std::vector<FixtureEntry> entries = {{"z", MakeContent(4, 2000), true}, {"p", "plain", false}};
  // In version 1 the two records of 100 bytes fill offsets 108 to 308, so the cut at 150 ends
  // inside the first one.
  const std::string v1 = PackBytes(1, entries);
  // In version 2 a record with a one-letter name takes 2 + 2 + 12 = 16 bytes, so the directory
  // ends at 48 + 32 = 80. The cut at 60 breaks the first record. The cut at 90 keeps the directory
  // whole but leaves only ten bytes of data, so the package opens and the read of "z" fails.
  const std::string v2 = PackBytes(2, entries);
  // Version 1 records start at 108 (stride 100; offset +88, stored +92,
  // size +96); version 2's first record is at 48: flags, "z\0", offset +4,
  // stored +8, size +12.
  struct Case {
    const char* what;
    const std::string* base;
    size_t at;       // where the patch goes; SIZE_MAX cuts the package there instead
    uint32_t value;  // the patched u32, or the length to keep
    bool opens;      // the directory still reads (the entry "z" must then fail)
  } cases[] = {
      {"v1 huge count", &v1, 104, 0xFFFFFFFFu, false},
      {"v1 count past the file", &v1, 104, 1000, false},
      {"v1 zero directory size", &v1, 12, 0, false},
      {"v1 huge stored size", &v1, 108 + 92, 0xFFFFFFF0u, true},
      {"v1 huge offset", &v1, 108 + 88, 0xFFFFFFF0u, true},
      {"v1 huge inflated size", &v1, 108 + 96, 0xFFFFFFFFu, true},
      {"v1 inflated size one too many", &v1, 108 + 96, 2001, true},
      {"v1 inflated size one too few", &v1, 108 + 96, 1999, true},
      {"v1 zero inflated size", &v1, 108 + 96, 0, true},
      {"v1 cut in the directory", &v1, SIZE_MAX, 150, false},
      {"v2 huge count", &v2, 44, 0xFFFFFFFFu, false},
      {"v2 count past the file", &v2, 44, 1000, false},
      {"v2 huge stored size", &v2, 48 + 8, 0xFFFFFFF0u, true},
      {"v2 huge offset", &v2, 48 + 4, 0xFFFFFFF0u, true},
      {"v2 huge inflated size", &v2, 48 + 12, 0xFFFFFFFFu, true},
      {"v2 inflated size one too many", &v2, 48 + 12, 2001, true},
      {"v2 cut in the directory", &v2, SIZE_MAX, 60, false},
      {"v2 cut in the data", &v2, SIZE_MAX, 90, true},
      {"only the magic", &v2, SIZE_MAX, 12, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case patches its own copy, so the damage of one never reaches the next.
    std::string bytes = *k.base;
    if (k.at == SIZE_MAX) {
      bytes.resize(k.value);
    } else {
      SetLe32(bytes, k.at, k.value);
    }
    // Locals are destroyed in reverse order, so the archive is released first, then the memory
    // file, then the bytes it was opened on.
    TFile file;
    ASSERT_TRUE(OpenMemoryFile(file, bytes));
    Held<DafArchive> a;
    ASSERT_EQ(a->OpenFile(file), k.opens);
    if (!k.opens) continue;
    // The stream of "z" inflates to exactly 2000 bytes. A declared 1999 leaves no room for the
    // last byte and 2001 is never filled, and both have to fail the read instead of returning a
    // cut or short entry.
    EXPECT_EQ(Read(*a.p, "z"), "<none>");
    EXPECT_EQ(ReadAt(*a.p, 0), "<none>");
  }
}

// ---------------------------------------------------------------------------
// Zip

TEST_F(ArchiveTest, ZipEntryInformationAndLookups) {
  const std::vector<FixtureEntry> entries = Entries();
  ASSERT_TRUE(WriteZip(Path("pkg.zip"), entries, {"sub/"}));
  Held<ZipArchive> z;
  ASSERT_TRUE(z->OpenW(Wide(Path("pkg.zip")).Chars()));
  EXPECT_EQ(z->GetEntryCount(), 3);  // the folder record is no entry
  ArchiveEntryInfo info;
  ASSERT_TRUE(z->GetEntryInfo("sub/b.bin", info));
  EXPECT_TRUE(info.compressed);
  EXPECT_EQ(info.size, 5000u);
  EXPECT_GT(info.storedSize, 0u);
  EXPECT_LT(info.storedSize, 5000u);
  ASSERT_TRUE(z->GetEntryInfo("a.txt", info));
  EXPECT_FALSE(info.compressed);
  // Stored without compression, so both sizes must agree.
  EXPECT_EQ(info.storedSize, info.size);
  EXPECT_FALSE(z->GetEntryInfo("SUB/B.BIN", info));
  EXPECT_FALSE(z->GetEntryInfo("sub/", info));
  EXPECT_EQ(Name(*z.p), Path("pkg.zip"));
  void* face = nullptr;
  EXPECT_EQ(z->QueryInterface(IID_Archive, &face, false, nullptr), 0);
  // The cast matters: the answer has to be the IArchive part of the object, whose address can
  // differ from that of the object itself.
  EXPECT_EQ(face, static_cast<IArchive*>(z.p));
  EXPECT_EQ(z->QueryInterface(IID_MemoryArchive, &face, false, nullptr), kErrUnknownType);
  EXPECT_TRUE(z->Close());
  EXPECT_FALSE(z->Close());
  EXPECT_EQ(Name(*z.p), "");
  EXPECT_FALSE(z->OpenA(Path("missing.zip").c_str()));
  // A TFile that was never opened has to be refused, not read.
  TFile closed;
  EXPECT_FALSE(z->OpenFile(closed));
}

TEST_F(ArchiveTest, ZipWithLyingSizesFailsCleanly) {
  const std::vector<FixtureEntry> entries = {{"z", MakeContent(5, 3000), true}, {"p", "plain bytes", false}};
  ASSERT_TRUE(WriteZip(Path("pkg.zip"), entries));
  const std::string good = ReadFileBytes(Path("pkg.zip"));
  size_t central = good.find(std::string("PK\x01\x02", 4));
  // Searching from four bytes past the first signature finds the next central record, which
  // belongs to "p".
  size_t second = good.find(std::string("PK\x01\x02", 4), central + 4);
  size_t end = good.find(std::string("PK\x05\x06", 4));
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // Central record: compressed size +20, uncompressed size +24; end record:
  // entry counts +8 and +10.
  struct Case {
    const char* what;
    // Offsets are taken from the signatures found in the good package. Only the central directory
    // and the end record are patched, while the local headers keep their true sizes.
    size_t at;
    // Always written as four bytes. At end + 8 that covers both 16-bit entry counts at once,
    // setting each to 0xFFFF. For "p", which holds 11 plain bytes, the value 12 claims one byte
    // more than is stored.
    uint32_t value;
    bool opens;
    const char* failing;  // the entry that must not read
  } cases[] = {
      {"inflated size one too many", central + 24, 3001, true, "z"},
      {"inflated size one too few", central + 24, 2999, true, "z"},
      {"huge inflated size", central + 24, 0xFFFFFFF0u, true, "z"},
      {"stored entry growing", second + 24, 12, true, "p"},
      {"huge compressed size", central + 20, 0xFFFFFFF0u, true, "z"},
      {"huge entry count", end + 8, 0xFFFFFFFFu, false, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string bytes = good;
    SetLe32(bytes, k.at, k.value);
    TFile file;
    ASSERT_TRUE(OpenMemoryFile(file, bytes));
    Held<ZipArchive> z;
    ASSERT_EQ(z->OpenFile(file), k.opens);
    if (k.opens) {
      EXPECT_EQ(Read(*z.p, k.failing), "<none>");
    }
  }
}

// ---------------------------------------------------------------------------
// Folder

TEST_F(ArchiveTest, FolderRefusesNamesThatLeaveIt) {
  MakeFolder(Path("pkg"), Entries());
  // A real file next to the package, so a name that escapes would return "outside" and not merely
  // fail to be found.
  WriteFileBytes(Path("x"), "outside");
  Held<FolderArchive> f;
  ASSERT_TRUE(f->OpenA((Path("pkg") + "/").c_str()));
  // The name is the path exactly as given to OpenA, with its trailing slash.
  EXPECT_EQ(Name(*f.p), Path("pkg") + "/");
  const std::string absolute = Path("x");
  // Both kinds of slash count as separators here. A climb is refused wherever it stands in the
  // name, and so are absolute paths, drive prefixes and the empty name.
  const char* refused[] = {"../x", "..\\x", "sub/../../x", "sub/..", "..", absolute.c_str(), "\\x", "C:x", ""};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsSafeEntryName(name));
    EXPECT_EQ(Read(*f.p, name), "<none>");
    ArchiveEntryInfo info;
    EXPECT_FALSE(f->GetEntryInfo(name, info));
  }
  // Two dots are refused only as a whole path component. "..a", "a.." and "...x" are ordinary file
  // names, and a single dot stays in the folder.
  const char* allowed[] = {"a.txt", "sub/b.bin", "sub\\b.bin", "./a.txt", "..a", "a..", "sub/...x"};
  for (const char* name : allowed) EXPECT_TRUE(IsSafeEntryName(name)) << name;
  EXPECT_EQ(Read(*f.p, "sub\\b.bin"), Entries()[1].data);
}

TEST_F(ArchiveTest, FolderAnswersOnlyForFilesThatExist) {
  MakeFolder(Path("pkg"), Entries());
  // The fourth file, which explains the count of 4 below.
  WriteFileBytes(Path("pkg/empty"), "");
  Held<FolderArchive> f;
  ArchiveEntryInfo info;
  EXPECT_FALSE(f->GetEntryInfo("a.txt", info));  // closed
  EXPECT_FALSE(f->OpenW(Wide(Path("pkg/a.txt")).Chars()));
  ASSERT_TRUE(f->OpenW(Wide(Path("pkg")).Chars()));
  EXPECT_EQ(f->GetEntryCount(), 4);
  EXPECT_FALSE(f->GetEntryInfo("missing", info));
  EXPECT_FALSE(f->GetEntryInfo("sub", info));  // a folder is no entry
  ASSERT_TRUE(f->GetEntryInfo("empty", info));
  EXPECT_EQ(info.size, 0u);
  // Reading cannot tell an empty file from a missing one, since both answer 0. GetEntryInfo can:
  // it succeeds for the empty file with size 0.
  EXPECT_EQ(Read(*f.p, "empty"), "<none>");
  EXPECT_FALSE(f->OpenFile(TFile()));
  EXPECT_TRUE(f->Close());
  EXPECT_EQ(f->GetEntryCount(), 0);
  EXPECT_EQ(Name(*f.p), "");
  fs::create_directories(Path("none"));
  EXPECT_TRUE(f->OpenA(Path("none").c_str()));  // an empty folder opens
  EXPECT_EQ(f->GetEntryCount(), 0);
}

// A link inside a folder package that leads out of it (to a file, or to a
// folder) is no entry: not listed, not described, not read, by name or by
// index. Links that stay inside the folder still serve their files.
TEST_F(ArchiveTest, FolderRefusesLinksThatLeaveIt) {
  MakeFolder(Path("pkg"), Entries());
  MakeFolder(Path("outside"), {{"secret.txt", "secret", false}});
  const std::string pkg = Path("pkg");
  fs::create_symlink(Path("outside"), pkg + "/link");                // a folder outside
  // A relative target is resolved from the folder that holds the link, so this one climbs out of
  // pkg.
  fs::create_symlink("../outside/secret.txt", pkg + "/secret.txt");  // a file outside
  fs::create_symlink("sub/b.bin", pkg + "/inner.bin");               // a file inside
  fs::create_symlink("deeper", pkg + "/sub/down");                   // a folder inside
  Held<AutoArchive> a;
  ASSERT_TRUE(a->OpenA(pkg.c_str()));
  ArchiveEntryInfo info;
  for (const char* name : {"link/secret.txt", "secret.txt", "link"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Read(*a.p, name), "<none>");
    EXPECT_FALSE(a->GetEntryInfo(name, info));
  }
  EXPECT_EQ(Read(*a.p, "inner.bin"), Entries()[1].data);
  // The file is served by name through the folder link, although the listing below shows it only
  // under sub/deeper.
  EXPECT_EQ(Read(*a.p, "sub/down/c.xml"), Entries()[2].data);
  ASSERT_TRUE(a->GetEntryInfo("inner.bin", info));
  EXPECT_EQ(info.size, Entries()[1].data.size());
  // The listing holds the package's files and the link that stays inside;
  // folder links are never walked into.
  std::set<std::string> listed;
  for (int i = 0; i < a->GetEntryCount(); ++i) {
    ASSERT_TRUE(a->GetEntryInfoAt(i, info));
    listed.insert(info.name.Chars());
    EXPECT_NE(ReadAt(*a.p, i), "<none>") << info.name.Chars();
  }
  EXPECT_EQ(listed, (std::set<std::string>{"a.txt", "inner.bin", "sub/b.bin", "sub/deeper/c.xml"}));
  // A link swapped in after the listing is refused when read.
  fs::remove(pkg + "/a.txt");
  fs::create_symlink(Path("outside/secret.txt"), pkg + "/a.txt");
  // The archive stays open, so a.txt is looked up in the listing made before the swap.
  for (int i = 0; i < a->GetEntryCount(); ++i) {
    ASSERT_TRUE(a->GetEntryInfoAt(i, info));
    if (std::string(info.name.Chars()) == "a.txt") {
      // The entry keeps its place in the listing and is still described, but with size 0, so
      // indexes do not shift when a file changes on disk.
      EXPECT_EQ(info.size, 0u);
      EXPECT_EQ(ReadAt(*a.p, i), "<none>");
    }
  }
  EXPECT_EQ(Read(*a.p, "a.txt"), "<none>");
}

// ---------------------------------------------------------------------------
// Multi and memory archives

TEST_F(ArchiveTest, MultiArchiveSearchesByPriority) {
  Held<MultiArchive> m;
  EXPECT_EQ(Name(*m.p), "::multidaf::");
  // The names overlap on purpose: "name" is in all three, "first" in the two at priority 5, and
  // "last" only in the one added last.
  Held<MemoryArchive> five, one, fiveAgain;
  five->AddEntry("five", 4, "name", true);
  five->AddEntry("only in first five", 18, "first", true);
  one->AddEntry("one", 3, "name", true);
  fiveAgain->AddEntry("five again", 10, "name", true);
  fiveAgain->AddEntry("second five", 11, "first", true);
  fiveAgain->AddEntry("x", 1, "last", true);
  EXPECT_FALSE(m->AddArchive(nullptr, 0));
  ASSERT_TRUE(m->AddArchive(five.p, 5));
  ASSERT_TRUE(m->AddArchive(one.p, 1));
  ASSERT_TRUE(m->AddArchive(fiveAgain.p, 5));
  // The lower number is searched first, so the archive at priority 1 wins although it was added
  // second.
  EXPECT_EQ(Read(*m.p, "name"), "one");
  // Archives of equal priority are searched in the order they were added.
  EXPECT_EQ(Read(*m.p, "first"), "only in first five");
  EXPECT_EQ(Read(*m.p, "last"), "x");
  EXPECT_EQ(Read(*m.p, "absent"), "<none>");
  ArchiveEntryInfo info;
  ASSERT_TRUE(m->GetEntryInfo("name", info));
  // The description follows the same search order as the read: 3 is the length of "one".
  EXPECT_EQ(info.size, 3u);
  EXPECT_FALSE(m->GetEntryInfo("absent", info));
  EXPECT_TRUE(m->RemoveArchive(one.p));
  EXPECT_FALSE(m->RemoveArchive(one.p));
  EXPECT_EQ(Read(*m.p, "name"), "five");
  m->SetName(W(u"resources"));
  EXPECT_EQ(Name(*m.p), "resources");
  EXPECT_TRUE(m->RemoveAll());
  EXPECT_FALSE(m->RemoveAll());
  EXPECT_EQ(Read(*m.p, "name"), "<none>");
}

// A memory source's block must not be freed, a folder's buffer must be: each
// goes back to the source that made it (the sanitizer reports either fault),
// also after the source was removed.
TEST_F(ArchiveTest, MultiArchiveHandsEachBufferBackToItsSource) {
  MakeFolder(Path("pkg"), Entries());
  Held<MultiArchive> m;
  Held<MemoryArchive> memory;
  Held<AutoArchive> folder;
  ASSERT_TRUE(folder->OpenA(Path("pkg").c_str()));
  ASSERT_TRUE(memory->AddEntry("in memory", 9, "mem.txt", true));
  m->AddArchive(memory.p, 0);
  m->AddArchive(folder.p, 1);
  void* fromMemory = nullptr;
  void* fromFolder = nullptr;
  ASSERT_EQ(m->ReadEntry("mem.txt", &fromMemory), 9u);
  ASSERT_EQ(m->ReadEntry("a.txt", &fromFolder), 14u);
  // The sources are dropped while both buffers are still out, so the multi archive has to remember
  // for each buffer which source lent it.
  m->RemoveAll();
  m->FreeBuffer(fromMemory);
  m->FreeBuffer(fromFolder);
  m->FreeBuffer(fromFolder);  // no longer lent: left alone
  // The entry still reads correctly, so giving its buffer back did not free the block.
  EXPECT_EQ(Read(*memory.p, "mem.txt"), "in memory");
  // A buffer never given back goes home when the archive does.
  Held<MultiArchive> forgetful;
  // Declared last and so destroyed first, while the test still holds folder. The test never frees
  // kept, which leaves its return to the destructor of this archive.
  forgetful->AddArchive(folder.p, 0);
  void* kept = nullptr;
  EXPECT_GT(forgetful->ReadEntry("a.txt", &kept), 0u);
}

TEST_F(ArchiveTest, MemoryArchiveEntries) {
  Held<MemoryArchive> m;
  EXPECT_EQ(Name(*m.p), "::mem::");
  // Static because entries added with false as the last argument are kept by reference, so the
  // block has to outlive them.
  static const char kPage[] = "<dialogs/>";
  EXPECT_FALSE(m->AddEntry(kPage, 10, nullptr, false));
  EXPECT_FALSE(m->AddEntry(nullptr, 10, "x", true));
  ASSERT_TRUE(m->AddEntry(kPage, 10, "dlgs.xml", false));
  void* buffer = nullptr;
  // Names in a memory archive ignore letter case, unlike those of the DAF, zip and folder kinds.
  EXPECT_EQ(m->ReadEntry("DLGS.XML", &buffer), 10u);
  EXPECT_EQ(buffer, kPage);  // the caller's block itself
  m->FreeBuffer(buffer);
  EXPECT_EQ(Read(*m.p, "dlgs.xml"), "<dialogs/>");
  ArchiveEntryInfo info;
  ASSERT_TRUE(m->GetEntryInfo("Dlgs.Xml", info));
  EXPECT_EQ(info.size, 10u);
  EXPECT_EQ(info.storedSize, 0u);
  // The name comes back as it was spelled when added, not as it was asked for.
  EXPECT_STREQ(info.name.Chars(), "dlgs.xml");
  // Replacing with an owned copy, then with a reference again.
  std::string data = "copied bytes";
  ASSERT_TRUE(m->AddEntry(data.data(), data.size(), "DLGS.xml", true));
  // Overwriting the caller's string shows that the entry holds a copy of its own.
  data.assign(data.size(), '?');
  EXPECT_EQ(Read(*m.p, "dlgs.xml"), "copied bytes");
  // The owned copy is replaced by a reference here, so the archive has to free the former and must
  // never free the latter.
  ASSERT_TRUE(m->AddEntry(kPage, 10, "dlgs.xml", false));
  ASSERT_TRUE(m->AddEntry("", 0, "empty", true));
  EXPECT_EQ(Read(*m.p, "empty"), "<none>");
  EXPECT_TRUE(m->RemoveEntry("DLGS.XML"));
  EXPECT_FALSE(m->RemoveEntry("dlgs.xml"));
  // Leaves an owned block in the archive so that RemoveAll has one to free.
  ASSERT_TRUE(m->AddEntry("owned", 5, "o", true));
  m->SetName(W(u"embedded"));
  EXPECT_EQ(Name(*m.p), "embedded");
  EXPECT_TRUE(m->RemoveAll());
  EXPECT_FALSE(m->RemoveAll());
}

// ---------------------------------------------------------------------------
// Fuzz target, driven with seeded mutations of good packages (fixed rounds, so
// the run is the same every time).

TEST_F(ArchiveTest, FuzzTargetSurvivesMutatedPackages) {
  const std::vector<FixtureEntry> entries = Entries();
  std::vector<std::string> seeds = {PackBytes(1, entries), PackBytes(2, entries)};
  ASSERT_TRUE(WriteZip(Path("seed.zip"), entries, {"sub/"}));
  seeds.push_back(ReadFileBytes(Path("seed.zip")));
  // The good packages go first without changes, so the paths that succeed are run as well.
  for (const std::string& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  // The C++ standard fixes the sequence this generator gives for a seed, so a failing round can be
  // repeated.
  std::mt19937 random(20240531u);
  for (int round = 0; round < 5000; ++round) {
    // The rounds take the seeds in turn, DAF 1, DAF 2 and zip, and each one mutates a fresh copy.
    std::string input = seeds[round % seeds.size()];
    switch (random() % 4) {
      case 0:  // a few bytes flipped
        for (int n = 1 + random() % 8; n > 0; --n) input[random() % input.size()] = static_cast<char>(random());
        break;
      case 1:  // a 32-bit field set to an extreme
        // The offset stays below size - 4, which keeps all four written bytes inside the input.
        // The value is either all ones or a small number under 256.
        SetLe32(input, random() % (input.size() - 4), random() % 2 ? 0xFFFFFFFFu : random() % 256);
        break;
      case 2:  // cut short
        // The new length can be 0, for which the target returns at once.
        input.resize(random() % input.size());
        break;
      default:  // noise
        input.assign(1 + random() % 512, '\0');
        for (char& c : input) c = static_cast<char>(random());
        // Half of the noise that is long enough starts with a zip signature, so it is not all
        // turned away at the first bytes.
        if (input.size() >= 4 && random() % 2) input.replace(0, 4, "PK\x03\x04", 4);
    }
    // Nothing is asserted about the result. The test passes if no input crashes, hangs or sets off
    // the sanitizer.
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
}

}  // namespace
