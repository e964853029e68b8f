#pragma once
// File: files and folders for the system's file class and file utilities.
//
// Threading: the path functions may be called from any thread. A NativeFile belongs to one owner at a
// time (movable, not copyable); its operations are not locked, so threads that share one must lock
// around it. Every path goes through NativePath first ("\" becomes "/").
//
// Errors: a false (or kFileError) answer leaves errno as the failing call set it. Windows share modes have no
// Linux form: any number of NativeFiles may have the same file open.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum FileAccess : unsigned { kFileRead = 1, kFileWrite = 2 };
enum class FileCreate {
  CreateNew,     // fails when the file exists, or is a link of any kind (O_EXCL | O_NOFOLLOW)
  CreateAlways,  // creates, or truncates an existing file to 0 bytes
  OpenExisting,  // fails when the file is missing
  OpenAlways,    // opens, creating a missing file
};
enum class FileHint { None, Random, Sequential };  // how the file will be read (readahead advice)

// Seek origins.
constexpr int kSeekFromStart = 0;
constexpr int kSeekFromCurrent = 1;
constexpr int kSeekFromEnd = 2;
// What Seek and Size answer when the call failed.
constexpr int64_t kFileError = -1;

// How a path below a folder may use links (OpenBelow, PathKindBelow).
enum class LinkRule {
  // Links are followed while every step stays inside the folder; the kernel checks each step. Where
  // the kernel cannot, every link is refused (kRefuseAll).
  kStayInside,
  // No component may be a link: each is opened without following one.
  kRefuseAll,
};

class NativeFile {
 public:
  NativeFile() = default;
  ~NativeFile();  // closes
  NativeFile(NativeFile&& other) noexcept;
  NativeFile& operator=(NativeFile&& other) noexcept;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;

  // access is kFileRead, kFileWrite or both; permissions apply (less the umask) to a file created here.
  // Fails for a folder, for an access of 0 or with unknown bits, and when this object is open already.
  bool Open(const char* path, unsigned access, FileCreate create, FileHint hint, unsigned permissions = 0644);
  bool Close();
  bool IsOpen() const { return m_fd >= 0; }
  // Read and Write go on over interruptions and short transfers until size bytes are moved, the end of
  // the file is reached (Read) or an error occurs; *got / *written (may be null) is what was moved
  // even then. Reading at the end answers true with *got 0.
  bool Read(void* buf, size_t size, size_t* got);
  bool Write(const void* data, size_t size, size_t* written);
  // whence kSeekFromStart, kSeekFromCurrent or kSeekFromEnd; the new position, kFileError on error.
  int64_t Seek(int64_t offset, int whence);
  int64_t Size() const;  // kFileError on error
  bool Truncate();       // the file ends at the current position
  bool Flush();          // the data is on the disk (fsync)
  int Fd() const { return m_fd; }

  // Opens relative, a path below folder, for reading. Every component is resolved inside folder
  // under links (a LinkRule): an absolute path, a ".." above folder or a link that leads out of it
  // fails (errno EXDEV or ELOOP), so a package's entry can never name a file outside the package.
  // Fails for a folder, as Open does.
  bool OpenBelow(const char* folder, const char* relative, LinkRule links, FileHint hint);

 private:
  friend bool CreateUniqueFile(const std::string&, const std::string&, NativeFile*, std::string*);
  int m_fd = -1;
};

bool DeletePath(const char* path);  // a file (or link); false for a folder
// What DeleteBelow removes.
enum class DeleteKind { kFile, kEmptyFolder };
// Removes relative below folder: a file (a link itself, never what it points to) or an empty folder.
// The folders on the way are resolved inside folder under links (a LinkRule, as OpenBelow), so an
// absolute path, a ".." above folder or a link that leads out of it fails (errno EXDEV or ELOOP) and
// nothing outside folder can be removed. False with errno ENOENT when there is nothing of that name.
bool DeleteBelow(const char* folder, const char* relative, LinkRule links, DeleteKind kind);
// Renames or moves within one file system. replace=false never overwrites: false when `to` exists.
bool MovePath(const char* from, const char* to, bool replace);

constexpr int kPathMissing = 0;
constexpr int kPathFile = 2;  // anything that is not a folder
constexpr int kPathDirectory = 3;
int PathKind(const char* path);  // links are followed
// PathKind of relative below folder, resolved as OpenBelow resolves it: kPathMissing when it leads
// outside the folder.
int PathKindBelow(const char* folder, const char* relative, LinkRule links);
// What tells one file or folder from another however it is reached: two paths name the same one
// exactly when their identities are equal (a walk that follows links into folders keeps the
// identities it has entered, so a link back up the tree cannot make it loop).
struct FileIdentity {
  uint64_t device;
  uint64_t inode;
  bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};
bool GetFileIdentity(const char* path, FileIdentity* out);          // links are followed; false when missing
bool MakeDirectory(const char* path, unsigned permissions = 0755);  // false when it exists or fails
bool RemoveDirectory(const char* path);                             // an empty folder
// Makes every missing folder of path owner-only (0700, whatever the umask); folders that exist are left
// as they are. True when path is a folder afterwards.
bool MakePrivateFolders(const char* path);

struct DirEntry {
  std::string name;
  bool isDirectory;  // false for a link, even one to a folder
  bool isSymlink;
  uint64_t size;          // of the file a link points to, when it is one; else of the entry
  int64_t lastWriteTime;  // like size; 100 ns units since 1601-01-01 UTC
};
// Calls visit for each entry of dir but "." and ".."; visit answers false to stop. Links are never
// followed into folders, so a walk that goes down by isDirectory cannot loop. False when dir cannot be
// read.
bool ListDirectory(const char* dir, const std::function<bool(const DirEntry&)>& visit);

// The last-write time of path (links followed) in 100 ns units since 1601-01-01 UTC.
bool LastWriteTime(const char* path, int64_t* fileTime);
bool SetFilePermissions(const char* path, unsigned mode);
// Puts the folder's own entries on the disk (fsync of the folder): after a rename into it returns,
// a power loss keeps the new name. False when the folder cannot be opened or synced.
bool SyncFolder(const char* dir);
// Whether the group or others may write path (links followed): a configuration file that others can
// change is not to be trusted. False when missing.
bool IsWritableByOthers(const char* path);

// parent/name as a folder only this user can enter: made with mode 0700 when missing; an existing one
// is refused when it is a link, not a folder or another user's (whoever controls the folder controls
// what is made in it), and its mode is put back to 0700. The path, or "" when it cannot be had.
std::string PrivateDirectory(const std::string& parent, const std::string& name);
// A new file in dir named prefix followed by six characters chosen so that no file of that name
// exists (mode 0600, close-on-exec), open for reading and writing in *out; its path in *path. Never
// opens a file or link that was there before. False when none could be made.
bool CreateUniqueFile(const std::string& dir, const std::string& prefix, NativeFile* out, std::string* path);
// A new folder in dir named prefix followed by six characters chosen so that nothing of that name
// existed (mode 0700 whatever the umask); its path in *path. False when none could be made.
bool CreateUniqueFolder(const std::string& dir, const std::string& prefix, std::string* path);
// Whether path itself (not followed when it is a link) is a folder of this user that nobody else may
// enter, list or write to (no group or other permission bits).
bool IsPrivateFolder(const char* path);

}  // namespace platform
