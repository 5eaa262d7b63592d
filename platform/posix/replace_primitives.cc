// The replace protocol's calls on POSIX: every name relative to an open
// folder (openat, renameat, unlinkat), so that a folder renamed meanwhile, or
// a working folder deeper than PATH_MAX, changes nothing.
#include "platform/replace_primitives.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <utility>

#include "platform/path.h"

namespace quendral::system {

namespace {

// A new file's bits before the umask, as open(2) has always been given them.
constexpr mode_t kNewFileMode = 0666;
// A temporary file standing for an existing one starts private, and gets
// that file's bits before anything is written.
constexpr mode_t kPrivateMode = S_IRUSR | S_IWUSR;
constexpr mode_t kPermissionBits = 07777;
// Without the set-id and sticky bits, which some systems let no user set.
constexpr mode_t kAccessBits = 0777;

// As many links as the system itself follows in one name (Linux: 40).
constexpr int kLinksFollowedMax = 40;
// The usual limit for one name, where the folder's file system cannot tell.
constexpr long kUsualNameMax = 255;

// Read access is only needed to fsync the folder; a folder that may be
// written and searched but not listed still takes a temporary file. `path`
// is relative to the folder `base` (AT_FDCWD: the working folder).
FileHandle open_folder(int base, const std::string& path) {
  int fd = ::openat(base, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES)
    fd = ::openat(base, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return FileHandle(fd);
}

std::optional<FolderEntry> entry_of(int base, const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  PathParts parts = split_path(path, PathStyle::posix);
  std::string folder = parts.folder.empty() ? "." : std::string(parts.folder);
  std::string last(parts.last);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  FileHandle handle = open_folder(base, folder);
  if (!handle.is_open()) return std::nullopt;
  return FolderEntry{Folder{std::move(handle), {}}, std::move(last)};
}

// What a symbolic link holds; nothing when it cannot be read whole.
std::optional<std::string> link_target(const FolderEntry& link) {
  std::string target(PATH_MAX, '\0');
  ssize_t got = ::readlinkat(link.folder.handle.native(), link.name.c_str(),
                             target.data(), target.size());
  if (got <= 0 || static_cast<std::size_t>(got) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(got));
  return target;
}

FileIdentity identity_from(const struct stat& st) { return {st.st_dev, st.st_ino}; }

}  // namespace

// Symbolic links in the last part of `name` followed one at a time, each
// relative to the folder it stands in. No whole path is ever put together.
std::optional<FolderEntry> entry_of_open_file(const std::string& name,
                                              const FileHandle&) {
  std::optional<FolderEntry> entry = entry_of(AT_FDCWD, name);
  for (int links = 0; entry && links <= kLinksFollowedMax; ++links) {
    struct stat st;
    if (::fstatat(entry->folder.handle.native(), entry->name.c_str(), &st,
                  AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode)) {
      return entry;
    }
    std::optional<std::string> target = link_target(*entry);
    if (!target) return std::nullopt;
    entry = entry_of(target->front() == '/' ? AT_FDCWD : entry->folder.handle.native(),
                     *target);
  }
  return std::nullopt;
}

FolderEntry entry_by_name(const std::string& name) {
  return FolderEntry{Folder{open_folder(AT_FDCWD, "."), {}}, name};
}

std::optional<FolderEntry> entry_for_new_file(const std::string& name) {
  return entry_of(AT_FDCWD, name);
}

std::optional<FileIdentity> identity_in(const Folder& folder, const std::string& name) {
  struct stat st;
  if (::fstatat(folder.handle.native(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return identity_from(st);
}

std::optional<FileIdentity> identity_of(const FileHandle& file) {
  struct stat st;
  if (::fstat(file.native(), &st) != 0) return std::nullopt;
  return identity_from(st);
}

Status check_name_free(const Folder& folder, const std::string& name) {
  struct stat st;
  if (::fstatat(folder.handle.native(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return Status::system(Operation::create, EEXIST);
  }
  if (errno != ENOENT) return Status::last_system_error(Operation::create);
  return Status();
}

std::size_t name_max(const Folder& folder) {
  long name_max = ::fpathconf(folder.handle.native(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = kUsualNameMax;
  return static_cast<std::size_t>(name_max);
}

void random_bytes(unsigned char* bytes, std::size_t count) {
  if (::getrandom(bytes, count, GRND_NONBLOCK) == static_cast<ssize_t>(count)) return;
  // Good enough without the entropy pool.
  auto ticks = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  ticks ^= static_cast<std::uint64_t>(::getpid()) << 32;
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<unsigned char>(ticks);
    ticks = ticks >> 8 | ticks << 56;
  }
}

Expected<FileHandle> create_exclusive(const Folder& folder, const std::string& name,
                                      NewFileAccess access) {
  int fd = ::openat(folder.handle.native(), name.c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    access == NewFileAccess::usual ? kNewFileMode : kPrivateMode);
  if (fd < 0) return Status::last_system_error(Operation::create);
  return FileHandle(fd);
}

// Only root may give a file away, but a member of the file's group may still
// keep the group. The bits come after: a change of owner clears set-id bits.
// What cannot be kept is no reason to give up the temporary file (a file
// system such as vfat takes no modes at all): set-id bits that are refused
// are dropped, and a file that takes no bits keeps the private ones it was
// made with.
void keep_owner_and_mode(const FileHandle& file, const FileHandle& like) {
  struct stat st;
  if (::fstat(like.native(), &st) != 0) return;
  if (::fchown(file.native(), st.st_uid, st.st_gid) != 0 &&
      ::fchown(file.native(), static_cast<uid_t>(-1), st.st_gid) != 0) {
  }
  if (::fchmod(file.native(), st.st_mode & kPermissionBits) != 0 &&
      ::fchmod(file.native(), st.st_mode & kAccessBits) != 0) {
  }
}

// In a sticky folder such as /tmp only the owner of a file, of the folder or
// root may rename over the file.
bool may_rename_over(const Folder& folder, const FileHandle& existing) {
  struct stat file;
  struct stat st;
  if (::fstat(existing.native(), &file) != 0 ||
      ::fstat(folder.handle.native(), &st) != 0) {
    return false;
  }
  if ((st.st_mode & S_ISVTX) == 0) return true;
  uid_t self = ::geteuid();
  return self == 0 || self == st.st_uid || self == file.st_uid;
}

Status rename_over(const Folder& folder, const std::string& from, const std::string& to) {
  if (::renameat(folder.handle.native(), from.c_str(), folder.handle.native(),
                 to.c_str()) != 0) {
    return Status::last_system_error(Operation::rename);
  }
  return Status();
}

void remove_entry(const Folder& folder, const std::string& name) {
  (void)::unlinkat(folder.handle.native(), name.c_str(), 0);
}

Status fsync(const FileHandle& file) {
  if (::fsync(file.native()) != 0) return Status::last_system_error(Operation::sync);
  return Status();
}

void fsync_folder(const Folder& folder) { (void)::fsync(folder.handle.native()); }

}  // namespace quendral::system
