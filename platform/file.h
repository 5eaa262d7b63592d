// Files on POSIX descriptors: the few services the reader and the help file
// need, each reporting plain success or failure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/opened.h"

namespace quendral {

// Which file a name or descriptor reaches, whatever path led there.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class FileKind { regular, character_device, other };

struct FileStatus {
  FileIdentity identity;
  FileKind kind = FileKind::other;
  bool any_write_permission = false;
  std::uint64_t size = 0;
  // Nanoseconds since the epoch: what tells a file rewritten in place.
  std::int64_t modified = 0;
};

// An open descriptor, closed when it goes out of scope.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // False when the system reports that the close failed (data may be lost).
  bool close();

 private:
  int fd_ = -1;
};

// Names come from the user byte for byte; one with a NUL byte in it cannot be
// handed to the system whole, so it names no file and every open fails.
FileHandle open_for_reading(const std::string& name);
Opened<FileHandle> open_for_update(const std::string& name);
// Creates a new ordinary file, readable and writable as the umask allows;
// fails if the name already exists.
FileHandle create_file(const std::string& name);

std::optional<FileStatus> status_of(const FileHandle& file);
std::optional<FileStatus> status_of(const std::string& name);
// Of a descriptor the caller does not own, such as standard output.
std::optional<FileStatus> status_of_descriptor(int fd);

// Number of bytes read, 0 at the end of the file, -1 on failure.
long read_some(const FileHandle& file, char* buffer, std::size_t size);
bool write_all(const FileHandle& file, const char* bytes, std::size_t size);
bool seek_to_start(const FileHandle& file);
// Moves to byte `offset` from the start of the file.
bool seek_to(const FileHandle& file, std::uint64_t offset);
// Copies up to `size` bytes of `from`, starting at byte `offset`, to `to` where
// it stands, without them passing through the process. Returns how many, 0
// at the end of `from`, -1 when the system would not or could not: the
// caller then copies the ordinary way, which tells a failed read from a
// failed write.
long copy_in_system(const FileHandle& from, std::uint64_t offset, const FileHandle& to,
                    std::uint64_t size);
// A second descriptor for the same open file; the two share one position.
FileHandle duplicate(const FileHandle& file);
FileHandle duplicate(int fd);
bool cut_to_empty(const FileHandle& file);
bool remove_file(const std::string& name);
// True when `name` reaches the file `identity`, by whatever path or link.
bool names_file(const std::string& name, const FileIdentity& identity);
// The system's own words for why the last failed call failed (errno), such as
// "No such file or directory". Call it before anything else can fail.
std::string last_failure_reason();
// The name with every link and relative step resolved, so that it still
// reaches the same file after the working folder or a link changes.
std::optional<std::string> resolved_path(const std::string& name);

}  // namespace quendral
