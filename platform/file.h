// Files on the system's own handles: the few services the reader and the
// help file need, each reporting plain success or failure. CMake builds the
// form for the target system: POSIX descriptors here, Windows handles in
// windows/. Names are bytes; on Windows they are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/native_handle.h"
#include "platform/status.h"

namespace quendral {

// Which file a name or descriptor reaches, whatever path led there.
// POSIX: device and inode; Windows: volume serial number and file index.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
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
  // When the file's status last changed, in nanoseconds since the epoch (0
  // where the system keeps no such time): no user can set it, so it tells a
  // rewrite whose size and modification time were put back (touch -r).
  std::int64_t status_changed = 0;
};

// An open file, closed when it goes out of scope.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(NativeHandle handle) : handle_(handle) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  bool is_open() const { return handle_ != kNoHandle; }
  // The descriptor on POSIX, the HANDLE's value on Windows.
  NativeHandle native() const { return handle_; }
  // False when the system reports that the close failed (data may be lost).
  bool close();

 private:
  NativeHandle handle_ = kNoHandle;
};

// Names come from the user byte for byte; one with a NUL byte in it cannot be
// handed to the system whole, so it names no file and every open fails.
Expected<FileHandle> open_for_reading(const std::string& name);
Expected<FileHandle> open_for_update(const std::string& name);
// Creates a new ordinary file, readable and writable as the umask allows;
// fails if the name already exists.
FileHandle create_file(const std::string& name);

std::optional<FileStatus> status_of(const FileHandle& file);
std::optional<FileStatus> status_of(const std::string& name);
// Of a standard stream (0, 1, 2) or, on POSIX, any descriptor the caller
// does not own.
std::optional<FileStatus> status_of_descriptor(int fd);

// Number of bytes read, 0 at the end of the file, -1 on failure.
long read_some(const FileHandle& file, char* buffer, std::size_t size);
bool write_all(const FileHandle& file, const char* bytes, std::size_t size);
bool seek_to_start(const FileHandle& file);
// Moves to byte `offset` from the start of the file.
bool seek_to(const FileHandle& file, std::uint64_t offset);
// copy_file_range(2): copies up to `size` bytes of `from`, starting at byte `offset`, to
// `to` where it stands, without them passing through the process. Returns how many, 0 at
// the end of `from`, -1 when the system would not or could not: the caller then copies
// the ordinary way, which tells a failed read from a failed write.
long copy_file_range(const FileHandle& from, std::uint64_t offset, const FileHandle& to,
                     std::uint64_t size);
// A second handle for the same open file; the two share one position.
FileHandle duplicate(const FileHandle& file);
FileHandle duplicate(int fd);
// A new empty file without a name, readable and writable, that goes away when
// its last handle closes: bytes held in memory, given to code that reads files.
FileHandle anonymous_file();
// ftruncate(2) to length 0: the file is empty, for every link to it.
bool truncate(const FileHandle& file);
bool remove_file(const std::string& name);
// True when `name` reaches the file `identity`, by whatever path or link.
// Devices and pipes have no identity: none of them is the same as any other.
bool is_same_file(const std::string& name, const FileIdentity& identity);
// The system's own words for why the last failed call failed (errno, which
// the Windows form sets from the system's error too), such as "No such file
// or directory". Call it before anything else can fail.
std::string last_failure_reason();
// The name with every link and relative step resolved, so that it still
// reaches the same file after the working folder or a link changes.
std::optional<std::string> resolved_path(const std::string& name);

}  // namespace quendral
