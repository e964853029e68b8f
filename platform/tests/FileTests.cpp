// Files and folders.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/tests/PlatformTestHelpers.h"
#include "testsupport/TestSupport.h"

using namespace platform;
using platform_test::ReadWholeFile;
using platform_test::WriteWholeFile;
using testsupport::ScopedTempDir;

// Runs the file and folder functions against a real file system, each test in a temporary folder
// of its own, so no files pass from one test to the next. Plain POSIX calls such as stat, symlink,
// chmod and utimensat prepare the state or check the result, so the platform code is not judged by
// its own answers alone. Most behaviour is laid out in tables; where a table works on one shared
// tree, its rows run in order and later ones rely on what earlier ones removed. ASSERT guards
// steps that later lines need. Checks that need another user's folder run only as root.
TEST(NativeFile, OpenModes) {
  struct Case {
    FileCreate create;
    bool exists;
    bool opens;
    const char* contentAfter;  // "<missing>" when there is no file
  } cases[] = {
      {FileCreate::CreateNew, true, false, "old"},
      {FileCreate::CreateNew, false, true, ""},
      {FileCreate::CreateAlways, true, true, ""},  // truncated
      {FileCreate::CreateAlways, false, true, ""},
      {FileCreate::OpenExisting, true, true, "old"},
      {FileCreate::OpenExisting, false, false, "<missing>"},
      {FileCreate::OpenAlways, true, true, "old"},
      {FileCreate::OpenAlways, false, true, ""},
  };
  ScopedTempDir temp;
  const std::string path = temp / "f.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "create " << static_cast<int>(c.create) << " exists " << c.exists);
    // The result is not checked, since there may be no file to delete. Afterwards the path is
    // free, so c.exists alone decides what Open finds.
    DeletePath(path.c_str());
    if (c.exists) {
      ASSERT_TRUE(WriteWholeFile(path, "old"));
    }
    NativeFile file;
    // Nothing is written through the file, so the content read back shows what Open itself did:
    // CreateAlways turns "old" into "", while OpenAlways leaves "old" alone.
    EXPECT_EQ(file.Open(path.c_str(), kFileRead | kFileWrite, c.create, FileHint::None), c.opens);
    EXPECT_EQ(file.IsOpen(), c.opens);
    // Not checked: in the refused cases nothing is open, and Close then returns false.
    file.Close();
    EXPECT_EQ(ReadWholeFile(path), c.contentAfter);
  }
}

TEST(NativeFile, RefusesBadOpens) {
  ScopedTempDir temp;
  const std::string path = temp / "f.txt";
  ASSERT_TRUE(WriteWholeFile(path, "abc"));
  NativeFile file;
  // The file exists and can be read, so these two refusals come from the access argument alone: 0
  // asks for nothing, and 4 is not accepted either.
  EXPECT_FALSE(file.Open(path.c_str(), 0, FileCreate::OpenExisting, FileHint::None));
  EXPECT_FALSE(file.Open(path.c_str(), 4, FileCreate::OpenExisting, FileHint::None));
  EXPECT_FALSE(file.Open(nullptr, kFileRead, FileCreate::OpenExisting, FileHint::None));
  // A plain open for reading succeeds on a folder under POSIX, so Open has to tell the folder
  // apart itself. It reports EISDIR, and errno is read before another file call can change it.
  EXPECT_FALSE(file.Open(temp.dir.c_str(), kFileRead, FileCreate::OpenExisting, FileHint::None));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(file.IsOpen());

  ASSERT_TRUE(file.Open(path.c_str(), kFileRead, FileCreate::OpenExisting, FileHint::Random));
  // An object holds one file at a time. The second Open is refused and the first file stays open,
  // which the successful Close below confirms.
  EXPECT_FALSE(file.Open(path.c_str(), kFileRead, FileCreate::OpenExisting, FileHint::None));
  char buffer[4];
  // Starts at 99 so that the 0 below shows the failed Write set it.
  size_t moved = 99;
  EXPECT_FALSE(file.Write("x", 1, &moved));  // opened for reading only
  EXPECT_EQ(moved, 0u);
  EXPECT_TRUE(file.Close());
  // From here on the object is closed: a second Close and a Read return false, while Seek and Size
  // answer kFileError.
  EXPECT_FALSE(file.Close());
  EXPECT_FALSE(file.Read(buffer, 1, &moved));
  EXPECT_EQ(file.Seek(0, kSeekFromStart), kFileError);
  EXPECT_EQ(file.Size(), kFileError);
}

TEST(NativeFile, ReadWriteSeekTruncate) {
  ScopedTempDir temp;
  // A path written with "\" reaches the same file.
  const std::string path = temp.dir + "\\data.bin";
  NativeFile file;
  ASSERT_TRUE(file.Open(path.c_str(), kFileRead | kFileWrite, FileCreate::CreateNew, FileHint::None, 0600));
  struct stat st;
  // The check uses the "/" spelling. It would find nothing if the backslash had become part of a
  // file name instead of separating folder and file.
  ASSERT_EQ(stat((temp / "data.bin").c_str(), &st), 0);
  // 0077 picks the bits of the group and of others. A umask can only clear bits, so a file created
  // with 0600 has none of them under any mask.
  EXPECT_EQ(st.st_mode & 0077, 0u);

  const std::string text = "hello, wide world";
  size_t moved = 0;
  ASSERT_TRUE(file.Write(text.data(), text.size(), &moved));
  EXPECT_EQ(moved, text.size());
  EXPECT_EQ(file.Size(), static_cast<int64_t>(text.size()));

  // A seek then a read gives the bytes at that offset.
  for (size_t offset : {size_t{0}, size_t{7}, text.size() - 1}) {
    // The text has 17 bytes, so the offsets are 0, 7 and 16 and the bytes read are "h", "w" and
    // "d": the first, one in the middle and the last.
    EXPECT_EQ(file.Seek(static_cast<int64_t>(offset), kSeekFromStart), static_cast<int64_t>(offset));
    char c = 0;
    ASSERT_TRUE(file.Read(&c, 1, &moved));
    EXPECT_EQ(c, text[offset]);
  }
  // Five back from the end of 17 bytes is 12, and two on from there is 14. Seek returns the new
  // position counted from the start, whatever the origin.
  EXPECT_EQ(file.Seek(-5, kSeekFromEnd), static_cast<int64_t>(text.size() - 5));
  EXPECT_EQ(file.Seek(2, kSeekFromCurrent), static_cast<int64_t>(text.size() - 3));
  EXPECT_EQ(file.Seek(0, 3), kFileError);

  char buffer[64];
  file.Seek(-5, kSeekFromEnd);
  // Only 5 of the 64 bytes asked for are left after offset 12. The next read succeeds too, with 0
  // bytes, so a caller recognises the end by the count and not by the return value.
  ASSERT_TRUE(file.Read(buffer, sizeof buffer, &moved));  // a short read at the end is no error
  EXPECT_EQ(std::string(buffer, moved), "world");
  ASSERT_TRUE(file.Read(buffer, sizeof buffer, &moved));
  EXPECT_EQ(moved, 0u);

  file.Seek(5, kSeekFromStart);
  // Truncate cuts at the current position, not at a given size: after the seek to 5 the 17 bytes
  // shrink to "hello", and the position stays at 5.
  EXPECT_TRUE(file.Truncate());
  EXPECT_EQ(file.Size(), 5);
  EXPECT_EQ(file.Seek(0, kSeekFromCurrent), 5);
  EXPECT_TRUE(file.Flush());

  // A move hands the open file over and leaves the source closed, so one object is responsible for
  // closing it. Construction and assignment are both tried, and the size of 5 shows that the same
  // file came through.
  NativeFile moved_to(std::move(file));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(moved_to.IsOpen());
  EXPECT_GE(moved_to.Fd(), 0);
  NativeFile assigned;
  assigned = std::move(moved_to);
  EXPECT_EQ(assigned.Size(), 5);
  assigned.Close();
  EXPECT_EQ(ReadWholeFile(temp / "data.bin"), "hello");
}

TEST(NativeFile, PositionsBeyondFourGiB) {
  ScopedTempDir temp;
  const std::string path = temp / "sparse.bin";
  const int64_t kFar = (int64_t{5} << 30) + 3;  // past 2^32, and not on a 32-bit boundary
  NativeFile file;
  ASSERT_TRUE(file.Open(path.c_str(), kFileRead | kFileWrite, FileCreate::CreateAlways, FileHint::Random));
  // Seeking past the end is allowed and does not make the file longer. Only the write that follows
  // does.
  ASSERT_EQ(file.Seek(kFar, kSeekFromStart), kFar);
  size_t moved = 0;
  ASSERT_TRUE(file.Write("tail", 4, &moved));  // the file is sparse: nothing before is stored
  EXPECT_EQ(file.Size(), kFar + 4);
  EXPECT_EQ(file.Seek(0, kSeekFromCurrent), kFar + 4);

  char buffer[4] = {};
  EXPECT_EQ(file.Seek(kFar, kSeekFromStart), kFar);
  ASSERT_TRUE(file.Read(buffer, 4, &moved));
  EXPECT_EQ(std::string(buffer, moved), "tail");
  // The same offset truncated to 32 bits holds only zeros: the write did not land there.
  EXPECT_EQ(file.Seek(kFar & 0xFFFFFFFF, kSeekFromStart), kFar & 0xFFFFFFFF);
  // The low 32 bits of kFar are 2^30 + 3 = 1'073'741'827, which lies in the hole and reads as
  // zeros. An offset cut to 32 bits on the way to the write would have put "tail" here.
  ASSERT_TRUE(file.Read(buffer, 4, &moved));
  EXPECT_EQ(std::string(buffer, moved), std::string(4, '\0'));
  EXPECT_EQ(file.Seek(-4, kSeekFromEnd), kFar);
}

TEST(Files, MoveDeleteAndKinds) {
  ScopedTempDir temp;
  const std::string a = temp / "a", b = temp / "b", c = temp / "c";
  ASSERT_TRUE(WriteWholeFile(a, "A"));
  ASSERT_TRUE(WriteWholeFile(b, "B"));

  EXPECT_FALSE(MovePath(a.c_str(), b.c_str(), false));  // never overwrites
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadWholeFile(a), "A");
  EXPECT_EQ(ReadWholeFile(b), "B");
  // The same call without overwriting succeeds here because c does not exist yet.
  EXPECT_TRUE(MovePath(a.c_str(), c.c_str(), false));
  EXPECT_EQ(PathKind(a.c_str()), kPathMissing);
  EXPECT_EQ(ReadWholeFile(c), "A");
  // With overwriting allowed, the "B" in b gives way to the "A" that came from a by way of c.
  EXPECT_TRUE(MovePath(c.c_str(), b.c_str(), true));
  EXPECT_EQ(ReadWholeFile(b), "A");
  // The previous move left c free, so only the missing source can make this fail.
  EXPECT_FALSE(MovePath((temp / "missing").c_str(), c.c_str(), false));

  const std::string dir = temp / "dir";
  EXPECT_TRUE(MakeDirectory((temp.dir + "\\dir").c_str()));
  // The folder was made through the "\" spelling and is found here through "/", so both name the
  // same place.
  EXPECT_FALSE(MakeDirectory(dir.c_str()));  // exists
  ASSERT_EQ(symlink(dir.c_str(), (temp / "dirlink").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (temp / "dangling").c_str()), 0);
  struct Case {
    std::string path;
    int kind;
  } cases[] = {
      {temp / "missing", kPathMissing},   {b, kPathFile},           {dir, kPathDirectory},
      {temp / "dirlink", kPathDirectory},  // links are followed
      {temp / "dangling", kPathMissing},  {"/dev/null", kPathFile},
  };
  // A device such as /dev/null counts as a file, and a dangling link as missing, because the kind
  // is that of the link's target.
  for (const Case& k : cases) EXPECT_EQ(PathKind(k.path.c_str()), k.kind) << k.path;

  // A folder reached through a link is the folder itself; another one is not.
  FileIdentity direct{}, linked{}, other{};
  ASSERT_TRUE(GetFileIdentity(dir.c_str(), &direct));
  ASSERT_TRUE(GetFileIdentity((temp / "dirlink").c_str(), &linked));
  ASSERT_TRUE(GetFileIdentity(temp.dir.c_str(), &other));
  EXPECT_TRUE(direct == linked);
  EXPECT_FALSE(direct == other);
  // The identity is taken from the target, so a link that leads nowhere has none.
  EXPECT_FALSE(GetFileIdentity((temp / "dangling").c_str(), &other));

  EXPECT_FALSE(DeletePath(dir.c_str()));  // a folder is not a file
  EXPECT_TRUE(DeletePath(b.c_str()));
  EXPECT_FALSE(DeletePath(b.c_str()));
  // Deleting acts on the link itself, unlike PathKind, which follows it: the dangling link can be
  // removed although its kind is kPathMissing.
  EXPECT_TRUE(DeletePath((temp / "dangling").c_str()));
  ASSERT_TRUE(WriteWholeFile(dir + "/inside", "x"));
  EXPECT_FALSE(RemoveDirectory(dir.c_str()));  // not empty
  EXPECT_TRUE(DeletePath((dir + "\\inside").c_str()));
  EXPECT_TRUE(RemoveDirectory(dir.c_str()));
  EXPECT_EQ(PathKind(dir.c_str()), kPathMissing);
}

namespace {

// 2001-09-09 01:46:40.5 UTC: 1'000'000'000 s and 500'000'000 ns after the Unix epoch. In file time,
// (1'000'000'000 + 11'644'473'600) s * 10^7 + 500'000'000 ns / 100 = 126'444'736'005'000'000.
const timespec kStamp = {1000000000, 500000000};
const int64_t kStampFileTime = 126444736005000000LL;

// Sets the access and modification times of path to kStamp. With AT_SYMLINK_NOFOLLOW a link would
// be stamped itself and not its target. A failed ASSERT in this helper ends only the helper; the
// calling test runs on, marked as failed.
void Stamp(const std::string& path) {
  const timespec times[2] = {kStamp, kStamp};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

TEST(Files, ListDirectoryNeverFollowsFolderLinks) {
  ScopedTempDir temp;
  const std::string root = temp / "root";
  ASSERT_TRUE(MakeDirectory(root.c_str()));
  ASSERT_TRUE(WriteWholeFile(root + "/file.txt", "abc"));
  // Stamped after the content is written, since a write would set the modification time anew.
  Stamp(root + "/file.txt");
  ASSERT_TRUE(MakeDirectory((root + "/sub").c_str()));
  ASSERT_TRUE(WriteWholeFile(root + "/sub/inner.txt", "12345"));
  ASSERT_EQ(symlink("..", (root + "/sub/up").c_str()), 0);  // a loop back to root
  ASSERT_EQ(symlink("file.txt", (root + "/filelink").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (root + "/dangling").c_str()), 0);

  std::map<std::string, DirEntry> seen;
  ASSERT_TRUE(ListDirectory(root.c_str(), [&](const DirEntry& e) {
    seen[e.name] = e;
    return true;
  }));
  // The four are file.txt, filelink, dangling and sub. What lies in sub is not among them: a
  // listing covers one level.
  ASSERT_EQ(seen.size(), 4u);  // no "." or ".."
  struct Case {
    const char* name;
    bool isDirectory, isSymlink;
    int64_t size;  // -1: not checked
  } cases[] = {
      {"file.txt", false, false, 3},
      {"filelink", false, true, 3},  // a link to a file reads as the file
      {"dangling", false, true, -1},
      {"sub", true, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(seen.count(c.name), 1u);
    const DirEntry& e = seen[c.name];
    EXPECT_EQ(e.isDirectory, c.isDirectory);
    EXPECT_EQ(e.isSymlink, c.isSymlink);
    // The size of a folder or of a dangling link depends on the file system, so those rows carry
    // -1 and are skipped.
    if (c.size >= 0) {
      EXPECT_EQ(e.size, static_cast<uint64_t>(c.size));
    }
  }
  EXPECT_EQ(seen["file.txt"].lastWriteTime, kStampFileTime);
  // The link was never stamped. It shows the time of file.txt because, like the size, the time is
  // read through the link.
  EXPECT_EQ(seen["filelink"].lastWriteTime, kStampFileTime);

  // A walk that descends by isDirectory ends, although sub/up leads back to root.
  std::vector<std::string> walked;
  // A std::function, because the lambda has to call itself by name; it captures the variable by
  // reference. The rel argument collects the path below root, such as "sub/", for the comparison.
  std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& dir,
                                                                         const std::string& rel) {
    ListDirectory(dir.c_str(), [&](const DirEntry& e) {
      walked.push_back(rel + e.name);
      // Descending rests on isDirectory being false for a link to a folder. If sub/up had it set,
      // the walk would go on through sub/up/sub/up and add entries beyond those expected.
      if (e.isDirectory) walk(dir + "/" + e.name, rel + e.name + "/");
      return true;
    });
  };
  walk(root, "");
  // The order in which a folder lists its entries is not defined, so the names are sorted before
  // comparing.
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (std::vector<std::string>{"dangling", "file.txt", "filelink", "sub", "sub/inner.txt", "sub/up"}));

  int visits = 0;
  // The first visit makes visits 1, and 1 < 1 is false, so the visitor asks to stop. Stopping
  // early still counts as success; false is kept for a path that cannot be listed, as in the two
  // checks below.
  EXPECT_TRUE(ListDirectory(root.c_str(), [&](const DirEntry&) { return ++visits < 1; }));
  EXPECT_EQ(visits, 1);  // stopped by the visitor
  EXPECT_FALSE(ListDirectory((temp / "missing").c_str(), [](const DirEntry&) { return true; }));
  EXPECT_FALSE(ListDirectory((root + "/file.txt").c_str(), [](const DirEntry&) { return true; }));
}

TEST(Files, TimesAndPermissions) {
  ScopedTempDir temp;
  const std::string path = temp / "conf";
  ASSERT_TRUE(WriteWholeFile(path, "x"));
  Stamp(path);
  int64_t fileTime = 0;
  EXPECT_TRUE(LastWriteTime((temp.dir + "\\conf").c_str(), &fileTime));
  EXPECT_EQ(fileTime, kStampFileTime);
  EXPECT_FALSE(LastWriteTime((temp / "missing").c_str(), &fileTime));

  struct Case {
    unsigned mode;
    // Others include the group: 0620 counts because of its bit 0020, and 0602 because of 0002.
    // 0644 lets them read only.
    bool writableByOthers;
  } cases[] = {{0600, false}, {0644, false}, {0444, false}, {0620, true}, {0602, true}, {0666, true}};
  for (const Case& c : cases) {
    // The trace prints the mode in decimal, so 0600 appears as 384.
    SCOPED_TRACE(c.mode);
    // The row with 0444 takes write access from the owner too, yet the next row can still change
    // the mode: that depends on owning the file, not on its permission bits.
    ASSERT_TRUE(SetFilePermissions(path.c_str(), c.mode));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 07777 takes in the set-id and sticky bits as well, so a stray one would show.
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(IsWritableByOthers(path.c_str()), c.writableByOthers);
  }
  EXPECT_FALSE(IsWritableByOthers((temp / "missing").c_str()));
  EXPECT_FALSE(SetFilePermissions((temp / "missing").c_str(), 0600));
}

// A private folder in a shared one: made owner-only, its mode put back when
// loosened; a link or another user's folder under the name is refused.
TEST(Files, PrivateDirectoryIsOnlyEverOurOwn) {
  ScopedTempDir temp;
  const std::string made = platform::PrivateDirectory(temp.dir, "mine");
  ASSERT_EQ(temp / "mine", made);
  struct stat st;
  // lstat looks at the entry itself, so a link under this name would not pass with its target's
  // mode.
  ASSERT_EQ(0, lstat(made.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  ASSERT_EQ(0, chmod(made.c_str(), 0777));
  EXPECT_EQ(made, platform::PrivateDirectory(temp.dir, "mine")) << "an existing one of ours";
  ASSERT_EQ(0, lstat(made.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);

  // The link leads to the folder that was accepted just above, so being a link is the only ground
  // for refusing it.
  ASSERT_EQ(0, symlink(made.c_str(), (temp / "link").c_str()));
  EXPECT_EQ("", platform::PrivateDirectory(temp.dir, "link"));
  ASSERT_TRUE(WriteWholeFile(temp / "file", "x"));
  EXPECT_EQ("", platform::PrivateDirectory(temp.dir, "file"));
  // Giving a folder to another user takes root. Its mode is 0700, so only the owner is wrong.
  if (geteuid() == 0) {
    ASSERT_EQ(0, mkdir((temp / "theirs").c_str(), 0700));
    ASSERT_EQ(0, chown((temp / "theirs").c_str(), 65534, 65534));
    EXPECT_EQ("", platform::PrivateDirectory(temp.dir, "theirs"));
  }
  // The shared folder has to exist already; it is not made along with the private one.
  EXPECT_EQ("", platform::PrivateDirectory(temp / "missing", "mine"));
}

// Each file is new (0600), never one that was there, named by the prefix and
// six characters.
TEST(Files, UniqueFilesAreNewAndOwnerOnly) {
  ScopedTempDir temp;
  platform::NativeFile a, b;
  std::string pathA, pathB;
  ASSERT_TRUE(platform::CreateUniqueFile(temp.dir, "zbrstrm.", &a, &pathA));
  ASSERT_TRUE(platform::CreateUniqueFile(temp.dir, "zbrstrm.", &b, &pathB));
  EXPECT_NE(pathA, pathB);
  for (const std::string& path : {pathA, pathB}) {
    // The "/" and the 8 characters of the prefix make 9. Six generated characters bring the length
    // past the folder to 15.
    EXPECT_EQ(temp.dir + "/zbrstrm.", path.substr(0, temp.dir.size() + 9));
    EXPECT_EQ(temp.dir.size() + 15, path.size());
    struct stat st;
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(0, st.st_size);
  }
  size_t written = 0;
  ASSERT_TRUE(a.Write("abc", 3, &written));
  // The object handed back is open for writing: after 3 bytes its position is 3.
  EXPECT_EQ(3, a.Seek(0, platform::kSeekFromCurrent));
  EXPECT_FALSE(platform::CreateUniqueFile(temp.dir, "x", &a, &pathA)) << "an open file is not replaced";
  platform::NativeFile c;
  EXPECT_FALSE(platform::CreateUniqueFile(temp / "missing", "x", &c, &pathA));
}

// A fresh folder each time, 0700 whatever the umask; only a folder of ours that nobody else may
// enter is private, never a link to one.
TEST(Files, UniqueFoldersArePrivate) {
  ScopedTempDir temp;
  // With a mask of 0 nothing is cleared from the mode asked for, so the 0700 checked below comes
  // from CreateUniqueFolder itself. The mask belongs to the whole process, hence the old one is
  // put back after the two calls.
  const mode_t oldMask = umask(0);
  std::string a, b;
  ASSERT_TRUE(platform::CreateUniqueFolder(temp.dir, "zbu-", &a));
  ASSERT_TRUE(platform::CreateUniqueFolder(temp.dir, "zbu-", &b));
  umask(oldMask);
  EXPECT_NE(a, b);
  EXPECT_EQ(temp.dir + "/zbu-", a.substr(0, temp.dir.size() + 5));
  struct stat st;
  ASSERT_EQ(0, lstat(a.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  EXPECT_TRUE(platform::IsPrivateFolder(a.c_str()));
  EXPECT_FALSE(platform::CreateUniqueFolder(temp / "missing", "zbu-", &a));

  ASSERT_EQ(0, chmod(b.c_str(), 0750));
  EXPECT_FALSE(platform::IsPrivateFolder(b.c_str())) << "the group may enter";
  // The target is the folder found private above, so the link alone causes the refusal.
  ASSERT_EQ(0, symlink(a.c_str(), (temp / "link").c_str()));
  EXPECT_FALSE(platform::IsPrivateFolder((temp / "link").c_str()));
  ASSERT_TRUE(WriteWholeFile(temp / "file", "x"));
  EXPECT_FALSE(platform::IsPrivateFolder((temp / "file").c_str()));
  EXPECT_FALSE(platform::IsPrivateFolder((temp / "missing").c_str()));
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(b.c_str(), 65534, 65534));
    // b still has 0750 from the check above, which would be refused for its group bits. Back at
    // 0700, only the owner can be the reason.
    ASSERT_EQ(0, chmod(b.c_str(), 0700));
    EXPECT_FALSE(platform::IsPrivateFolder(b.c_str())) << "another user's";
  }
}

// A file created new is never one that was there, nor what a link in its place points to.
TEST(Files, CreateNewNeverFollowsALink) {
  ScopedTempDir temp;
  ASSERT_TRUE(WriteWholeFile(temp / "target", "kept"));
  ASSERT_EQ(0, symlink((temp / "target").c_str(), (temp / "link").c_str()));
  ASSERT_EQ(0, symlink((temp / "nowhere").c_str(), (temp / "dangling").c_str()));
  // Following "link" would open an existing file, and following "dangling" would create a new one
  // at its target. The checks after the loop rule out both.
  for (const char* name : {"link", "dangling"}) {
    platform::NativeFile file;
    EXPECT_FALSE(file.Open((temp / name).c_str(), kFileWrite, FileCreate::CreateNew, FileHint::None)) << name;
  }
  EXPECT_EQ("kept", ReadWholeFile(temp / "target"));
  EXPECT_EQ(platform::kPathMissing, platform::PathKind((temp / "nowhere").c_str()));
}

// Removing below a folder: files, links themselves and empty folders go; nothing outside the folder
// does, whatever way the path tries to get there.
TEST(Files, DeleteBelowNeverLeavesTheFolder) {
  ScopedTempDir temp;
  const std::string root = temp / "install";
  const std::string outside = temp / "outside";
  ASSERT_TRUE(MakeDirectory(root.c_str()));
  ASSERT_TRUE(MakeDirectory(outside.c_str()));
  ASSERT_TRUE(MakeDirectory((root + "/sub").c_str()));
  ASSERT_TRUE(MakeDirectory((root + "/sub/empty").c_str()));
  ASSERT_TRUE(MakeDirectory((outside + "/empty").c_str()));
  ASSERT_TRUE(WriteWholeFile(root + "/sub/a.txt", "a"));
  ASSERT_TRUE(WriteWholeFile(root + "/sub/b.txt", "b"));
  ASSERT_TRUE(WriteWholeFile(outside + "/secret.txt", "secret"));
  // A relative link target counts from the folder the link lies in, so this one leads to the
  // outside folder beside root. Of the four links only sublink stays inside.
  ASSERT_EQ(symlink("../outside", (root + "/link").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (root + "/abslink").c_str()), 0);
  ASSERT_EQ(symlink("../outside/secret.txt", (root + "/secretlink.txt").c_str()), 0);
  ASSERT_EQ(symlink("sub", (root + "/sublink").c_str()), 0);

  // The rows share one tree and run in order. When "sub" is tried, a.txt and b.txt are gone
  // already, but it still holds the folder "empty" and is refused. "link/empty" names a folder
  // that is really empty, so only its place outside root can stop the removal.
  struct Case {
    const char* relative;
    platform::DeleteKind kind;
    bool removed;
    const char* gone;  // what no longer exists afterwards (below temp), or null
  } cases[] = {
      {"sub/a.txt", platform::DeleteKind::kFile, true, "install/sub/a.txt"},
      {"sub/a.txt", platform::DeleteKind::kFile, false, nullptr},  // gone already
      {"sublink/b.txt", platform::DeleteKind::kFile, true, "install/sub/b.txt"},  // a link inside
      {"link/secret.txt", platform::DeleteKind::kFile, false, nullptr},
      {"abslink/secret.txt", platform::DeleteKind::kFile, false, nullptr},
      {"../outside/secret.txt", platform::DeleteKind::kFile, false, nullptr},
      {"sub/../../outside/secret.txt", platform::DeleteKind::kFile, false, nullptr},
      {"link/empty", platform::DeleteKind::kEmptyFolder, false, nullptr},
      {"secretlink.txt", platform::DeleteKind::kFile, true, "install/secretlink.txt"},  // the link itself
      {"sub", platform::DeleteKind::kEmptyFolder, false, nullptr},                    // not empty
      {"sub/empty", platform::DeleteKind::kFile, false, nullptr},                     // a folder is no file
      {"sub/empty/", platform::DeleteKind::kEmptyFolder, true, "install/sub/empty"},
      {"sub/..", platform::DeleteKind::kEmptyFolder, false, nullptr},
      {"", platform::DeleteKind::kFile, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(c.removed, platform::DeleteBelow(root.c_str(), c.relative, LinkRule::kStayInside, c.kind));
    if (c.gone) {
      // PathKind follows links, so for secretlink.txt it would answer missing as well if the
      // target had gone and the link stayed. The check of secret.txt after the loop settles which
      // one was removed.
      EXPECT_EQ(platform::kPathMissing, platform::PathKind((temp / c.gone).c_str()));
    }
  }
  EXPECT_FALSE(platform::DeleteBelow(root.c_str(), (outside + "/secret.txt").c_str(), LinkRule::kStayInside,
                                     platform::DeleteKind::kFile));
  // Cleared first, so that an ENOENT left by an earlier refusal cannot satisfy the check.
  errno = 0;
  EXPECT_FALSE(platform::DeleteBelow(root.c_str(), "missing.txt", LinkRule::kStayInside, platform::DeleteKind::kFile));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ("secret", ReadWholeFile(outside + "/secret.txt"));
  EXPECT_EQ(platform::kPathDirectory, platform::PathKind((outside + "/empty").c_str()));
  EXPECT_EQ(platform::kPathDirectory, platform::PathKind(outside.c_str()));
}

// A path below a folder resolves inside it: links that stay inside are followed under kStayInside,
// none under kRefuseAll, and nothing reaches a file outside the folder under either rule, whether
// through a link to a file, a link to a folder, an absolute link, "..", or an absolute path.
TEST(Files, OpenBelowNeverLeavesTheFolder) {
  ScopedTempDir temp;
  const std::string root = temp / "package";
  const std::string outside = temp / "outside";
  ASSERT_TRUE(MakeDirectory(root.c_str()));
  ASSERT_TRUE(MakeDirectory(outside.c_str()));
  ASSERT_TRUE(WriteWholeFile(outside + "/secret.txt", "secret"));
  ASSERT_TRUE(MakeDirectory((root + "/sub").c_str()));
  ASSERT_TRUE(WriteWholeFile(root + "/sub/inner.txt", "inner"));
  ASSERT_EQ(symlink("../outside", (root + "/link").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (root + "/abslink").c_str()), 0);
  ASSERT_EQ(symlink("../outside/secret.txt", (root + "/secretlink.txt").c_str()), 0);
  ASSERT_EQ(symlink("sub/inner.txt", (root + "/innerlink.txt").c_str()), 0);
  ASSERT_EQ(symlink("sub", (root + "/sublink").c_str()), 0);
  ASSERT_EQ(symlink("../sub/inner.txt", (root + "/sub/uplink.txt").c_str()), 0);  // up, but still inside

  // What is read under each rule (null: refused) and the kind PathKindBelow answers.
  struct Rule {
    const char* read;
    int kind;
  };
  // Reading and kind are separate answers: "sub" cannot be opened as a file but is still reported
  // as a folder. A refused path answers kPathMissing, just like one that does not exist, so a
  // caller cannot tell them apart by kind.
  struct Case {
    const char* relative;
    Rule stayInside, refuseAll;
  } cases[] = {
      {"sub/inner.txt", {"inner", kPathFile}, {"inner", kPathFile}},
      {"sub\\inner.txt", {"inner", kPathFile}, {"inner", kPathFile}},
      {"./sub//inner.txt", {"inner", kPathFile}, {"inner", kPathFile}},
      {"sub", {nullptr, kPathDirectory}, {nullptr, kPathDirectory}},  // a folder is no file to read
      {"innerlink.txt", {"inner", kPathFile}, {nullptr, kPathMissing}},
      {"sublink/inner.txt", {"inner", kPathFile}, {nullptr, kPathMissing}},
      {"sub/uplink.txt", {"inner", kPathFile}, {nullptr, kPathMissing}},
      {"link/secret.txt", {nullptr, kPathMissing}, {nullptr, kPathMissing}},
      {"abslink/secret.txt", {nullptr, kPathMissing}, {nullptr, kPathMissing}},
      {"secretlink.txt", {nullptr, kPathMissing}, {nullptr, kPathMissing}},
      {"link", {nullptr, kPathMissing}, {nullptr, kPathMissing}},
      {"../outside/secret.txt", {nullptr, kPathMissing}, {nullptr, kPathMissing}},
      {"sub/../../outside/secret.txt", {nullptr, kPathMissing}, {nullptr, kPathMissing}},
      {"missing.txt", {nullptr, kPathMissing}, {nullptr, kPathMissing}},
      {"", {nullptr, kPathMissing}, {nullptr, kPathMissing}},
  };
  const std::string absolute = outside + "/secret.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    for (LinkRule rule : {LinkRule::kStayInside, LinkRule::kRefuseAll}) {
      SCOPED_TRACE(rule == LinkRule::kStayInside ? "stay inside" : "refuse all");
      const Rule& expected = rule == LinkRule::kStayInside ? c.stayInside : c.refuseAll;
      NativeFile file;
      // An ASSERT, because the Read below needs an open file. A path expected to be refused has to
      // fail here, even where the file it leads to exists.
      ASSERT_EQ(file.OpenBelow(root.c_str(), c.relative, rule, FileHint::None), expected.read != nullptr);
      if (expected.read) {
        char buffer[16] = {};
        size_t got = 0;
        ASSERT_TRUE(file.Read(buffer, sizeof buffer, &got));
        EXPECT_EQ(std::string(buffer, got), expected.read);
      }
      EXPECT_EQ(PathKindBelow(root.c_str(), c.relative, rule), expected.kind);
    }
  }
  // The absolute path is known only at run time and is tried under both rules apart from the
  // table. The last check uses a root that does not exist.
  for (LinkRule rule : {LinkRule::kStayInside, LinkRule::kRefuseAll}) {
    NativeFile file;
    EXPECT_FALSE(file.OpenBelow(root.c_str(), absolute.c_str(), rule, FileHint::None));
    EXPECT_EQ(PathKindBelow(root.c_str(), absolute.c_str(), rule), kPathMissing);
    EXPECT_FALSE(file.OpenBelow((temp / "missing").c_str(), "x", rule, FileHint::None));
  }
}

TEST(Files, SyncFolder) {
  ScopedTempDir temp;
  EXPECT_TRUE(SyncFolder(temp.dir.c_str()));
  EXPECT_FALSE(SyncFolder((temp / "missing").c_str()));
  ASSERT_TRUE(WriteWholeFile(temp / "f", "x"));
  // The path exists and is readable, so it is refused for being a file and not a folder.
  EXPECT_FALSE(SyncFolder((temp / "f").c_str()));
}
