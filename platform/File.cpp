#include "platform/File.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/NativePath.h"

namespace platform {

namespace {

// One read(2) or write(2) moves at most this much; Linux caps a transfer just under 2 GiB anyway.
constexpr size_t kMaxTransfer = size_t{1} << 30;

// Seconds from 1601-01-01 (the file-time epoch) to 1970-01-01 (the Unix epoch): 369 years, 89 of
// them leap years: (369 * 365 + 89) * 86400 = 11644473600.
constexpr int64_t kEpochDifferenceSeconds = 11644473600LL;

int64_t ToFileTime(const timespec& t) {
  return (static_cast<int64_t>(t.tv_sec) + kEpochDifferenceSeconds) * 10000000LL + t.tv_nsec / 100;
}

// The failed descriptor of the POSIX calls: errno tells why.
constexpr int kNoDescriptor = -1;

// An open descriptor as a file: fd advised of its reading, or -1 (closed, errno EISDIR) for a folder,
// which opens read-only on Linux and as a file would only fail later, and less clearly.
int AdoptFile(int fd, FileHint hint) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return kNoDescriptor;
  }
  if (hint == FileHint::Random) {
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  } else if (hint == FileHint::Sequential) {
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  return fd;
}

// Closes fd on every way out, keeping errno.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd < 0) return;
    int saved = errno;
    close(fd);
    errno = saved;
  }
};

// relative below dirFd one component at a time, each opened without following a link: a link
// anywhere fails with ELOOP (a link in the middle with ENOTDIR), an absolute path or a ".." with
// EXDEV. flags are those of the last component's open.
int OpenComponentsWithoutLinks(int dirFd, const std::string& relative, int flags) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= relative.size();) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    std::string part = relative.substr(start, slash - start);
    if (part == "..") {
      errno = EXDEV;
      return kNoDescriptor;
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  if (parts.empty() || relative[0] == '/') {
    errno = relative.empty() || relative[0] != '/' ? EINVAL : EXDEV;
    return kNoDescriptor;
  }
  FdCloser current{-1};
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const int at = current.fd >= 0 ? current.fd : dirFd;
    int fd;
    do {
      fd = last ? openat(at, parts[i].c_str(), flags | O_NOFOLLOW | O_CLOEXEC | ((flags & O_PATH) ? 0 : O_NOCTTY))
                : openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kNoDescriptor;
    FdCloser next{fd};
    // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
    struct stat st;
    if (last && (flags & O_PATH) && (fstat(fd, &st) != 0 || S_ISLNK(st.st_mode))) {
      errno = ELOOP;
      return kNoDescriptor;
    }
    std::swap(current.fd, next.fd);
  }
  int fd = current.fd;
  current.fd = -1;
  return fd;
}

// A descriptor of relative below folder under links, opened with flags; -1 with errno.
int OpenBelowFolder(const char* folder, const char* relative, LinkRule links, int flags) {
  std::string dir = NativePath(folder), path = NativePath(relative);
  if (dir.empty() || path.empty()) {
    errno = EINVAL;
    return kNoDescriptor;
  }
  FdCloser dirFd{open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (dirFd.fd < 0) return kNoDescriptor;
  if (links == LinkRule::kStayInside) {
    // RESOLVE_BENEATH: every step of the resolution, links included, must stay below dirFd.
    // openat2 refuses O_PATH with any flag but a few: O_NOCTTY only for a real open.
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC | ((flags & O_PATH) ? 0 : O_NOCTTY));
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
      fd = syscall(SYS_openat2, dirFd.fd, path.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    // A kernel (or a sandbox) without openat2 answers ENOSYS (or EPERM): no step can be checked
    // there, so no link is followed at all.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  }
  return OpenComponentsWithoutLinks(dirFd.fd, path, flags);
}

}  // namespace

NativeFile::~NativeFile() { Close(); }

NativeFile::NativeFile(NativeFile&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

bool NativeFile::Open(const char* path, unsigned access, FileCreate create, FileHint hint, unsigned permissions) {
  if (m_fd >= 0) {
    errno = EBUSY;
    return false;
  }
  std::string native = NativePath(path);
  if (native.empty() || access == 0 || (access & ~unsigned{kFileRead | kFileWrite}) != 0) {
    errno = EINVAL;
    return false;
  }
  int flags = O_CLOEXEC | O_NOCTTY;
  if (access == (kFileRead | kFileWrite)) {
    flags |= O_RDWR;
  } else if (access == kFileWrite) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  switch (create) {
    // O_EXCL already refuses a link in the last place; O_NOFOLLOW says so to the reader as well.
    case FileCreate::CreateNew:
      flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
    // Linux truncates with O_TRUNC for a read-only open as well, as CreateAlways means.
    case FileCreate::CreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case FileCreate::OpenExisting:
      break;
    case FileCreate::OpenAlways:
      flags |= O_CREAT;
      break;
  }
  int fd;
  do {
    fd = open(native.c_str(), flags, static_cast<mode_t>(permissions & 07777));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  m_fd = AdoptFile(fd, hint);
  return m_fd >= 0;
}

bool NativeFile::OpenBelow(const char* folder, const char* relative, LinkRule links, FileHint hint) {
  if (m_fd >= 0) {
    errno = EBUSY;
    return false;
  }
  int fd = OpenBelowFolder(folder, relative, links, O_RDONLY);
  if (fd < 0) return false;
  m_fd = AdoptFile(fd, hint);
  return m_fd >= 0;
}

bool NativeFile::Close() {
  if (m_fd < 0) return false;
  // The descriptor is gone after close(2) even when it reports EINTR: never close it twice.
  int r = close(m_fd);
  m_fd = -1;
  return r == 0 || errno == EINTR;
}

bool NativeFile::Read(void* buf, size_t size, size_t* got) {
  size_t total = 0;
  bool ok = true;
  if (m_fd < 0 || (buf == nullptr && size > 0)) {
    errno = m_fd < 0 ? EBADF : EINVAL;
    ok = false;
  }
  while (ok && total < size) {
    size_t chunk = size - total < kMaxTransfer ? size - total : kMaxTransfer;
    ssize_t r = read(m_fd, static_cast<char*>(buf) + total, chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else if (r == 0) {
      break;  // end of file
    } else {
      total += static_cast<size_t>(r);
    }
  }
  if (got != nullptr) *got = total;
  return ok;
}

bool NativeFile::Write(const void* data, size_t size, size_t* written) {
  size_t total = 0;
  bool ok = true;
  if (m_fd < 0 || (data == nullptr && size > 0)) {
    errno = m_fd < 0 ? EBADF : EINVAL;
    ok = false;
  }
  while (ok && total < size) {
    size_t chunk = size - total < kMaxTransfer ? size - total : kMaxTransfer;
    ssize_t r = write(m_fd, static_cast<const char*>(data) + total, chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else if (r == 0) {
      errno = ENOSPC;  // a regular file that takes nothing is full
      ok = false;
    } else {
      total += static_cast<size_t>(r);
    }
  }
  if (written != nullptr) *written = total;
  return ok;
}

int64_t NativeFile::Seek(int64_t offset, int whence) {
  static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};  // by kSeekFromStart .. kSeekFromEnd
  if (m_fd < 0 || whence < kSeekFromStart || whence > kSeekFromEnd) {
    errno = m_fd < 0 ? EBADF : EINVAL;
    return kFileError;
  }
  return lseek(m_fd, static_cast<off_t>(offset), kWhence[whence]);
}

int64_t NativeFile::Size() const {
  struct stat st;
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return kFileError;
  return static_cast<int64_t>(st.st_size);
}

bool NativeFile::Truncate() {
  if (m_fd < 0) {
    errno = EBADF;
    return false;
  }
  off_t position = lseek(m_fd, 0, SEEK_CUR);
  return position >= 0 && ftruncate(m_fd, position) == 0;
}

bool NativeFile::Flush() { return m_fd >= 0 && fsync(m_fd) == 0; }

bool DeletePath(const char* path) {
  std::string native = NativePath(path);
  return !native.empty() && unlink(native.c_str()) == 0;
}

bool MovePath(const char* from, const char* to, bool replace) {
  std::string source = NativePath(from), target = NativePath(to);
  if (source.empty() || target.empty()) {
    errno = EINVAL;
    return false;
  }
  if (replace) return rename(source.c_str(), target.c_str()) == 0;
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: link(2) fails when the target exists, which keeps the
  // no-overwrite rule without a window between a check and the rename. (Files only: folders cannot be
  // hard-linked.)
  if (link(source.c_str(), target.c_str()) != 0) return false;
  if (unlink(source.c_str()) != 0) {
    int saved = errno;
    unlink(target.c_str());
    errno = saved;
    return false;
  }
  return true;
}

int PathKind(const char* path) {
  std::string native = NativePath(path);
  struct stat st;
  if (native.empty() || stat(native.c_str(), &st) != 0) return kPathMissing;
  return S_ISDIR(st.st_mode) ? kPathDirectory : kPathFile;
}

bool GetFileIdentity(const char* path, FileIdentity* out) {
  std::string native = NativePath(path);
  struct stat st;
  if (native.empty() || out == nullptr || stat(native.c_str(), &st) != 0) return false;
  out->device = static_cast<uint64_t>(st.st_dev);
  out->inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

int PathKindBelow(const char* folder, const char* relative, LinkRule links) {
  FdCloser fd{OpenBelowFolder(folder, relative, links, O_PATH)};
  struct stat st;
  if (fd.fd < 0 || fstat(fd.fd, &st) != 0) return kPathMissing;
  return S_ISDIR(st.st_mode) ? kPathDirectory : kPathFile;
}

bool MakeDirectory(const char* path, unsigned permissions) {
  std::string native = NativePath(path);
  return !native.empty() && mkdir(native.c_str(), static_cast<mode_t>(permissions & 07777)) == 0;
}

bool MakePrivateFolders(const char* path) {
  std::string native = NativePath(path);
  if (native.empty()) return false;
  for (size_t end = 1; end <= native.size(); ++end) {
    if (end < native.size() && native[end] != '/') continue;
    std::string prefix = native.substr(0, end);
    struct stat st;
    if (stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (mkdir(prefix.c_str(), 0700) == 0) {
      chmod(prefix.c_str(), 0700);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return PathKind(path) == kPathDirectory;
}

bool RemoveDirectory(const char* path) {
  std::string native = NativePath(path);
  return !native.empty() && rmdir(native.c_str()) == 0;
}

bool ListDirectory(const char* dir, const std::function<bool(const DirEntry&)>& visit) {
  std::string native = NativePath(dir);
  if (native.empty() || !visit) {
    errno = EINVAL;
    return false;
  }
  int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    close(fd);
    return false;
  }
  struct Closer {
    DIR* stream;
    ~Closer() { closedir(stream); }  // also when visit throws
  } closer{stream};

  for (;;) {
    errno = 0;
    dirent* entry = readdir(stream);
    if (entry == nullptr) return errno == 0;  // the end, or a folder that cannot be read on
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    struct stat st;
    // An entry removed since readdir saw it is left out.
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    DirEntry item;
    item.name = name;
    item.isSymlink = S_ISLNK(st.st_mode);
    item.isDirectory = S_ISDIR(st.st_mode);
    if (item.isSymlink) {
      // A link to a file reads as that file; a link to a folder (or a dangling one) keeps the link's
      // own figures and is never a folder, so nobody descends through it.
      struct stat target;
      if (fstatat(fd, name, &target, 0) == 0 && !S_ISDIR(target.st_mode)) st = target;
    }
    item.size = static_cast<uint64_t>(st.st_size);
    item.lastWriteTime = ToFileTime(st.st_mtim);
    if (!visit(item)) return true;
  }
}

bool LastWriteTime(const char* path, int64_t* fileTime) {
  std::string native = NativePath(path);
  struct stat st;
  if (native.empty() || fileTime == nullptr || stat(native.c_str(), &st) != 0) return false;
  *fileTime = ToFileTime(st.st_mtim);
  return true;
}

bool SetFilePermissions(const char* path, unsigned mode) {
  std::string native = NativePath(path);
  return !native.empty() && chmod(native.c_str(), static_cast<mode_t>(mode & 07777)) == 0;
}

bool SyncFolder(const char* dir) {
  std::string native = NativePath(dir);
  if (native.empty()) {
    errno = EINVAL;
    return false;
  }
  FdCloser fd{open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  return fd.fd >= 0 && fsync(fd.fd) == 0;
}

bool IsWritableByOthers(const char* path) {
  std::string native = NativePath(path);
  struct stat st;
  if (native.empty() || stat(native.c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string PrivateDirectory(const std::string& parent, const std::string& name) {
  std::string native = NativePath((parent + "/" + name).c_str());
  if (parent.empty() || name.empty() || native.empty()) return std::string();
  if (mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  // The name may have been taken first by someone else, as a folder or as a link to one. lstat does not
  // follow a link, so a link is refused here; in a sticky folder such as /tmp nobody else can replace
  // our own folder after this check.
  struct stat st;
  uid_t uid = geteuid();
  if (lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) return std::string();
  if ((st.st_mode & 0777) != 0700 && chmod(native.c_str(), 0700) != 0) return std::string();
  return native;
}

bool CreateUniqueFile(const std::string& dir, const std::string& prefix, NativeFile* out, std::string* path) {
  if (!out || !path || out->IsOpen()) return false;
  std::string native = NativePath((dir + "/" + prefix + "XXXXXX").c_str());
  if (dir.empty() || native.empty()) return false;
  std::vector<char> name(native.begin(), native.end());
  name.push_back('\0');
  // mkostemp creates the file exclusively (O_EXCL) with mode 0600: an existing file or link of the
  // chosen name is never opened.
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  out->m_fd = fd;
  path->assign(name.data());
  return true;
}

bool CreateUniqueFolder(const std::string& dir, const std::string& prefix, std::string* path) {
  if (!path) return false;
  std::string native = NativePath((dir + "/" + prefix + "XXXXXX").c_str());
  if (dir.empty() || native.empty()) return false;
  std::vector<char> name(native.begin(), native.end());
  name.push_back('\0');
  // mkdtemp makes the folder itself, exclusively, with mode 0700.
  if (!mkdtemp(name.data())) return false;
  path->assign(name.data());
  return true;
}

bool IsPrivateFolder(const char* path) {
  std::string native = NativePath(path);
  struct stat st;
  if (native.empty() || lstat(native.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool DeleteBelow(const char* folder, const char* relative, LinkRule links, DeleteKind kind) {
  std::string dir = NativePath(folder), path = NativePath(relative);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (dir.empty() || path.empty() || path[0] == '/') {
    errno = dir.empty() || path.empty() ? EINVAL : EXDEV;
    return false;
  }
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") {
    errno = name == "." ? EINVAL : EXDEV;
    return false;
  }
  // The folder that holds the name, resolved under the rule (folder itself for a bare name); the
  // name is then removed as it is, a link included, so nothing it points to is touched.
  FdCloser parent{slash == std::string::npos
                      ? open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                      : OpenBelowFolder(dir.c_str(), path.substr(0, slash).c_str(), links, O_PATH | O_DIRECTORY)};
  if (parent.fd < 0) return false;
  return unlinkat(parent.fd, name.c_str(), kind == DeleteKind::kEmptyFolder ? AT_REMOVEDIR : 0) == 0;
}

}  // namespace platform
