#include "platform/replacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <utility>

#include "platform/path.h"
#include "platform/signals.h"

namespace quendral {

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

constexpr char kNameLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameLetterCount = sizeof kNameLetters - 1;

// A name as the folder it stands in, open, and its last part.
struct FolderEntry {
  FileHandle folder;
  std::string name;
};

// Read access is only needed to sync the folder; a folder that may be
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
  return FolderEntry{std::move(handle), std::move(last)};
}

// What a symbolic link holds; nothing when it cannot be read whole.
std::optional<std::string> link_target(const FolderEntry& link) {
  std::string target(PATH_MAX, '\0');
  ssize_t got =
      ::readlinkat(link.folder.fd(), link.name.c_str(), target.data(), target.size());
  if (got <= 0 || static_cast<std::size_t>(got) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(got));
  return target;
}

// The entry that `name` finally reaches, symbolic links in its last part
// followed one at a time, each relative to the folder it stands in. No whole
// path is ever put together, so a working folder deeper than PATH_MAX, which
// no absolute path can name, works as well as any.
std::optional<FolderEntry> entry_reached_by(const std::string& name) {
  std::optional<FolderEntry> entry = entry_of(AT_FDCWD, name);
  for (int links = 0; entry && links <= kLinksFollowedMax; ++links) {
    struct stat st;
    if (::fstatat(entry->folder.fd(), entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
            0 ||
        !S_ISLNK(st.st_mode)) {
      return entry;
    }
    std::optional<std::string> target = link_target(*entry);
    if (!target) return std::nullopt;
    entry = entry_of(target->front() == '/' ? AT_FDCWD : entry->folder.fd(), *target);
  }
  return std::nullopt;
}

std::optional<FileIdentity> identity_in(const FileHandle& folder,
                                        const std::string& name) {
  struct stat st;
  if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<FileIdentity> identity_of(const FileHandle& file) {
  struct stat st;
  if (::fstat(file.fd(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

std::string random_letters() {
  unsigned char bytes[kTemporaryNameRandom];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) !=
      static_cast<ssize_t>(sizeof bytes)) {
    // Good enough without the entropy pool: O_EXCL settles any collision.
    auto ticks = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    ticks ^= static_cast<std::uint64_t>(::getpid()) << 32;
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(ticks);
      ticks = ticks >> 8 | ticks << 56;
    }
  }
  std::string letters;
  for (unsigned char byte : bytes) letters += kNameLetters[byte % kNameLetterCount];
  return letters;
}

struct TemporaryFile {
  FileHandle file;
  std::string name;
};

// The first bytes of `name` that leave room for the dot before and the dot
// and random letters after within the folder's limit for a name, cut before
// a whole UTF-8 character so that the temporary name is as readable as the
// name it stands for.
std::string name_kept(const FileHandle& folder, const std::string& name) {
  long name_max = ::fpathconf(folder.fd(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = kUsualNameMax;
  constexpr std::size_t kAdded = 2 + kTemporaryNameRandom;
  std::size_t room = static_cast<std::size_t>(name_max) > kAdded
                         ? static_cast<std::size_t>(name_max) - kAdded
                         : 0;
  std::size_t kept = std::min({name.size(), kTemporaryNameKept, room});
  constexpr unsigned char kContinuationMask = 0xC0;
  constexpr unsigned char kContinuation = 0x80;
  while (kept > 0 && kept < name.size() &&
         (static_cast<unsigned char>(name[kept]) & kContinuationMask) == kContinuation) {
    --kept;
  }
  return name.substr(0, kept);
}

std::optional<TemporaryFile> create_temporary(const FileHandle& folder,
                                              const std::string& beside, mode_t mode) {
  // Appended, not "." + ...: GCC 12 at -O3 warns falsely about the latter.
  std::string prefix(1, '.');
  prefix += name_kept(folder, beside);
  prefix += '.';
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string name = prefix + random_letters();
    int fd = ::openat(folder.fd(), name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return TemporaryFile{FileHandle(fd), std::move(name)};
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Why a folder took no temporary file, when that is a reason to write the
// file in place: it may not be written or searched, or holds no room for
// one more entry. Any other failure is a failure.
bool folder_refuses_new_entry(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
         error == EDQUOT;
}

// Only root may give a file away, but a member of the file's group may still
// keep the group. The bits come after: a change of owner clears set-id bits.
// What cannot be kept is no reason to give up the temporary file (a file
// system such as vfat takes no modes at all): set-id bits that are refused
// are dropped, and a file that takes no bits keeps the private ones it was
// made with.
void take_owner_and_mode(const FileHandle& file, const struct stat& like) {
  if (::fchown(file.fd(), like.st_uid, like.st_gid) != 0 &&
      ::fchown(file.fd(), static_cast<uid_t>(-1), like.st_gid) != 0) {
  }
  if (::fchmod(file.fd(), like.st_mode & kPermissionBits) != 0 &&
      ::fchmod(file.fd(), like.st_mode & kAccessBits) != 0) {
  }
}

// In a sticky folder such as /tmp only the owner of a file, of the folder or
// root may rename over the file.
bool may_rename_over(const FileHandle& folder, const struct stat& file) {
  struct stat st;
  if (::fstat(folder.fd(), &st) != 0) return false;
  if ((st.st_mode & S_ISVTX) == 0) return true;
  uid_t self = ::geteuid();
  return self == 0 || self == st.st_uid || self == file.st_uid;
}

}  // namespace

// Fills in a Replacement; the only code that sees its insides besides its own.
struct ReplacementMaker {
  static std::optional<ReplacementStart> temporary(FolderEntry entry,
                                                   TemporaryFile made) {
    std::optional<FileIdentity> identity = identity_of(made.file);
    if (!identity) {
      (void)::unlinkat(entry.folder.fd(), made.name.c_str(), 0);
      return std::nullopt;
    }
    ReplacementStart start;
    Replacement& replacement = start.replacement;
    replacement.folder_ = std::move(entry.folder);
    replacement.name_ = std::move(entry.name);
    replacement.temporary_ = std::move(made.name);
    replacement.identity_ = *identity;
    replacement.pending_ = true;
    remove_on_ending_signal(replacement.folder_, replacement.temporary_, *identity,
                            nullptr);
    start.file = std::move(made.file);
    return start;
  }

  // A file just created is registered for removal at once, both while the
  // ending signals wait, so that no signal finds it made and kept, and is
  // removed again when this fails. An existing file is left as it is until
  // its first byte is written (begin_writing).
  static std::optional<ReplacementStart> in_place(FolderEntry entry, FileHandle file,
                                                  bool created) {
    EndingSignalsHeld held;
    std::optional<FileIdentity> identity = identity_of(file);
    FileHandle own = duplicate(file);
    if (!identity || !own.is_open()) {
      if (created) (void)::unlinkat(entry.folder.fd(), entry.name.c_str(), 0);
      return std::nullopt;
    }
    ReplacementStart start;
    Replacement& replacement = start.replacement;
    replacement.folder_ = std::move(entry.folder);
    replacement.name_ = std::move(entry.name);
    replacement.identity_ = *identity;
    replacement.in_place_ = std::move(own);
    replacement.pending_ = true;
    replacement.cut_pending_ = !created;
    if (created) {
      remove_on_ending_signal(replacement.folder_, replacement.name_, *identity,
                              &replacement.in_place_);
    }
    start.file = std::move(file);
    return start;
  }
};

bool Replacement::commit(FileHandle& written) {
  if (!pending_) return false;
  // A file written in place with nothing written to it still becomes empty.
  if (!begin_writing()) return false;
  // On the disk before the name leads to it: after a crash the name holds
  // the old file or the new one, never an empty or partial one. A file
  // system that cannot sync says so with EINVAL; there is nothing to wait for.
  if (::fsync(written.fd()) != 0 && errno != EINVAL) return false;
  {
    EndingSignalsHeld held;
    if (!written.close()) return false;
    if (!in_place() &&
        ::renameat(folder_.fd(), temporary_.c_str(), folder_.fd(), name_.c_str()) != 0) {
      return false;
    }
    forget_removal_on_ending_signal();
    pending_ = false;
  }
  // The rename on the disk too. Nothing was promised that this could lose,
  // and a folder opened without read access cannot be synced.
  if (!in_place()) (void)::fsync(folder_.fd());
  in_place_.close();
  folder_.close();
  return true;
}

void Replacement::discard() {
  if (!pending_) return;
  {
    EndingSignalsHeld held;
    // Not a byte written in place yet: the file is kept as it was.
    if (cut_pending_) {
      cut_pending_ = false;
    } else {
      if (in_place_.is_open()) (void)cut_to_empty(in_place_);
      const std::string& written = in_place() ? name_ : temporary_;
      if (identity_in(folder_, written) == identity_) {
        (void)::unlinkat(folder_.fd(), written.c_str(), 0);
      }
    }
    forget_removal_on_ending_signal();
    pending_ = false;
  }
  in_place_.close();
  folder_.close();
}

std::optional<ReplacementStart> start_replacing(const std::string& name,
                                                FileHandle existing) {
  struct stat st;
  if (::fstat(existing.fd(), &st) != 0) return std::nullopt;
  FileIdentity identity{st.st_dev, st.st_ino};
  std::optional<FolderEntry> entry = entry_reached_by(name);
  // The entry must be the very file opened: a name under /proc/self/fd may
  // lead to a path that is no longer, or never was, that file. Such a file
  // is written in place and removed, if at all, by the name given.
  if (!entry || identity_in(entry->folder, entry->name) != identity) {
    entry = FolderEntry{open_folder(AT_FDCWD, "."), name};
  } else if (may_rename_over(entry->folder, st)) {
    EndingSignalsHeld held;
    if (std::optional<TemporaryFile> made =
            create_temporary(entry->folder, entry->name, kPrivateMode)) {
      take_owner_and_mode(made->file, st);
      return ReplacementMaker::temporary(std::move(*entry), std::move(*made));
    }
    if (!folder_refuses_new_entry(errno)) return std::nullopt;
  }
  return ReplacementMaker::in_place(std::move(*entry), std::move(existing), false);
}

std::optional<ReplacementStart> start_creating(const std::string& name) {
  std::optional<FolderEntry> entry = entry_of(AT_FDCWD, name);
  if (!entry) return std::nullopt;
  // Something there after all, a link that leads nowhere among them: O_EXCL
  // has always refused it, and following such a link could create a file
  // anywhere.
  struct stat st;
  if (::fstatat(entry->folder.fd(), entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
      errno != ENOENT) {
    return std::nullopt;
  }
  {
    EndingSignalsHeld held;
    if (std::optional<TemporaryFile> made =
            create_temporary(entry->folder, entry->name, kNewFileMode)) {
      return ReplacementMaker::temporary(std::move(*entry), std::move(*made));
    }
    if (!folder_refuses_new_entry(errno)) return std::nullopt;
  }
  EndingSignalsHeld held;
  FileHandle file(::openat(entry->folder.fd(), entry->name.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           kNewFileMode));
  if (!file.is_open()) return std::nullopt;
  return ReplacementMaker::in_place(std::move(*entry), std::move(file), true);
}

}  // namespace quendral
