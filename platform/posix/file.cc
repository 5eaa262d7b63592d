/*
 * Implements the file services on POSIX descriptors: each call takes the descriptor out of a
 * FileHandle, runs the system call and turns its result into a bool, count, optional or Expected.
 * Every call that takes a name checks it for NUL bytes first. One stat conversion serves the name,
 * handle and descriptor forms of status_of, and every descriptor opened here is close-on-exec.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/file_primitives.h"

namespace quendral {

namespace {

// c_str() would end such a name at its first NUL and so reach a different file; every call that
// takes a name refuses it first.
bool holds_nul(const std::string& name) { return name.find('\0') != std::string::npos; }

FileStatus status_from(const struct stat& st) {
  FileStatus status;
  status.identity = {st.st_dev, st.st_ino};
  if (S_ISREG(st.st_mode)) {
    status.kind = FileKind::regular;
  } else if (S_ISCHR(st.st_mode)) {
    status.kind = FileKind::character_device;
  }
  status.any_write_permission = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  status.size = static_cast<std::uint64_t>(st.st_size);
  constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
  // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
  status.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * kNanosecondsPerSecond +
                    st.st_mtim.tv_nsec;
  status.status_changed =
      static_cast<std::int64_t>(st.st_ctim.tv_sec) * kNanosecondsPerSecond +
      st.st_ctim.tv_nsec;
  return status;
}

}  // namespace

namespace system {

bool close_handle(NativeHandle handle) {
  // After EINTR Linux has released the descriptor already; retrying could
  // close one that another open has just been given.
  return ::close(handle) == 0 || errno == EINTR;
}

}  // namespace system

Expected<FileHandle> open_for_reading(const std::string& name) {
  // Reported as ENOENT, so a name with a NUL reads as no such file.
  if (holds_nul(name)) return Status::system(Operation::open, ENOENT);
  // Non-blocking so that a FIFO without a writer cannot hang the open; the
  // caller refuses anything but a regular file, where the flag means nothing.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Status::last_system_error(Operation::open);
  return FileHandle(fd);
}

Expected<FileHandle> open_for_update(const std::string& name) {
  if (holds_nul(name)) return Status::system(Operation::open, EINVAL);
  int fd = ::open(name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Status::last_system_error(Operation::open);
  // Writes to a device should wait as usual.
  int flags = ::fcntl(fd, F_GETFL);
  // Only the open itself needed O_NONBLOCK; if F_GETFL fails, the descriptor stays non-blocking.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return FileHandle(fd);
}

FileHandle create_file(const std::string& name) {
  if (holds_nul(name)) return FileHandle();
  // A failed open returns -1, which is kNoHandle, so the handle comes back not open.
  return FileHandle(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
}

std::optional<FileStatus> status_of(const FileHandle& file) {
  return status_of_descriptor(file.native());
}

std::optional<FileStatus> status_of_descriptor(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return status_from(st);
}

std::optional<FileStatus> status_of(const std::string& name) {
  struct stat st;
  if (holds_nul(name) || ::stat(name.c_str(), &st) != 0) return std::nullopt;
  return status_from(st);
}

long read_some(const FileHandle& file, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(file.native(), buffer, size);
    if (got >= 0) return static_cast<long>(got);
    // Only EINTR leads to another try; any other failure gives -1.
    if (errno != EINTR) return -1;
  }
}

bool write_all(const FileHandle& file, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t put = ::write(file.native(), bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing counts as a failure, so the loop cannot spin.
    if (put == 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool seek_to_start(const FileHandle& file) {
  return ::lseek(file.native(), 0, SEEK_SET) == 0;
}

bool seek_to(const FileHandle& file, std::uint64_t offset) {
  off_t target = static_cast<off_t>(offset);
  // An offset beyond off_t's range turns negative in the cast and is refused before lseek; success
  // needs lseek to land exactly on the target.
  return target >= 0 && ::lseek(file.native(), target, SEEK_SET) == target;
}

long copy_file_range(const FileHandle& from, std::uint64_t offset, const FileHandle& to,
                     std::uint64_t size) {
  // One call copies at most this much, so that the count fits a long anywhere.
  constexpr std::uint64_t kCopyMax = std::uint64_t{1} << 30;
  auto from_offset = static_cast<off_t>(offset);
  if (from_offset < 0) return -1;
  for (;;) {
    ssize_t copied =
        ::copy_file_range(from.native(), &from_offset, to.native(), nullptr,
                          static_cast<std::size_t>(std::min(size, kCopyMax)), 0);
    if (copied >= 0) return static_cast<long>(copied);
    if (errno != EINTR) return -1;
  }
}

// F_DUPFD_CLOEXEC gives the lowest free descriptor with close-on-exec set; -1 on failure leaves
// the handle not open.
FileHandle duplicate(int fd) { return FileHandle(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

FileHandle duplicate(const FileHandle& file) {
  return FileHandle(::fcntl(file.native(), F_DUPFD_CLOEXEC, 0));
}

FileHandle anonymous_file() {
  return FileHandle(::memfd_create("quendral", MFD_CLOEXEC));
}

bool truncate(const FileHandle& file) { return ::ftruncate(file.native(), 0) == 0; }

std::optional<std::string> resolved_path(const std::string& name) {
  if (holds_nul(name)) return std::nullopt;
  // realpath with a null buffer allocates the result with malloc, so free releases it when `path`
  // goes out of scope.
  std::unique_ptr<char, decltype(&std::free)> path(::realpath(name.c_str(), nullptr),
                                                   &std::free);
  if (!path) return std::nullopt;
  return std::string(path.get());
}

bool remove_file(const std::string& name) {
  // unlink removes this name only; other links and open handles keep the file.
  return !holds_nul(name) && ::unlink(name.c_str()) == 0;
}

}  // namespace quendral
