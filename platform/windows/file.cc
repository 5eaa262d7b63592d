#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_primitives.h"
#include "platform/windows/native.h"

namespace quendral {

using windows::handle_of;
using windows::kShareAll;
using windows::native_of;
using windows::set_errno_from_system;
using windows::wide_name;

namespace {

// Folders open too, so that they are refused as "not a regular file", as on
// POSIX, rather than failing to open.
constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;

// FILETIME counts 100 ns steps from 1601; FileStatus counts ns from 1970.
constexpr std::int64_t kFileTimeAtEpoch = 116'444'736'000'000'000;
constexpr std::int64_t kNanosecondsPerFileTimeStep = 100;

FileHandle open_wide(const std::wstring& name, DWORD access, DWORD disposition,
                     DWORD flags = kOpenFlags) {
  HANDLE handle = ::CreateFileW(name.c_str(), access, kShareAll, nullptr, disposition,
                                flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) set_errno_from_system();
  return FileHandle(native_of(handle));
}

std::optional<FileStatus> status_of_handle(HANDLE handle) {
  FileStatus status;
  DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
    set_errno_from_system();
    return std::nullopt;
  }
  // NUL and CON are character devices, as /dev/null and a terminal are;
  // pipes are neither regular nor devices. Neither has an identity.
  if (type == FILE_TYPE_CHAR) {
    status.kind = FileKind::character_device;
    status.any_write_permission = true;
    return status;
  }
  if (type != FILE_TYPE_DISK) return status;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info) == 0) {
    set_errno_from_system();
    return std::nullopt;
  }
  status.identity = windows::identity_from(info);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    status.kind = FileKind::regular;
  }
  // The read-only attribute is Windows' "no write bits".
  status.any_write_permission = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  status.size =
      (std::uint64_t{info.nFileSizeHigh} << 32) | std::uint64_t{info.nFileSizeLow};
  std::int64_t steps = static_cast<std::int64_t>(
      (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
      std::uint64_t{info.ftLastWriteTime.dwLowDateTime});
  status.modified = (steps - kFileTimeAtEpoch) * kNanosecondsPerFileTimeStep;
  return status;
}

}  // namespace

namespace system {

bool close_handle(NativeHandle handle) {
  if (::CloseHandle(reinterpret_cast<HANDLE>(handle)) != 0) return true;
  set_errno_from_system();
  return false;
}

}  // namespace system

Expected<FileHandle> open_for_reading(const std::string& name) {
  std::optional<std::wstring> wide = wide_name(name);
  if (!wide) return Status::last_system_error(Operation::open);
  FileHandle file = open_wide(*wide, GENERIC_READ, OPEN_EXISTING);
  if (!file.is_open()) return Status::last_system_error(Operation::open);
  return file;
}

Expected<FileHandle> open_for_update(const std::string& name) {
  std::optional<std::wstring> wide = wide_name(name);
  if (!wide) return Status::last_system_error(Operation::open);
  FileHandle file = open_wide(*wide, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (file.is_open()) {
    // A folder cannot be written, as POSIX says with EISDIR.
    std::optional<FileStatus> status = status_of(file);
    if (status && status->kind == FileKind::other && status->identity != FileIdentity{}) {
      return Status::system(Operation::open, EISDIR);
    }
    return file;
  }
  if (::GetLastError() == ERROR_INVALID_PARAMETER) {
    // CON is a device that takes reading or writing, not both at once: a
    // help file only needs writing.
    FileHandle device = open_wide(*wide, GENERIC_WRITE, OPEN_EXISTING);
    std::optional<FileStatus> status;
    if (device.is_open()) status = status_of(device);
    if (status && status->kind == FileKind::character_device) return device;
    ::SetLastError(ERROR_INVALID_PARAMETER);
    set_errno_from_system();
    return Status::last_system_error(Operation::open);
  }
  if (::GetLastError() != ERROR_ACCESS_DENIED)
    return Status::last_system_error(Operation::open);
  // A folder, or a file with the read-only attribute: opened to be looked at
  // only, so that the caller refuses it for what it is, as on POSIX.
  FileHandle look = open_wide(*wide, GENERIC_READ, OPEN_EXISTING);
  if (!look.is_open()) return Status::system(Operation::open, EACCES);
  std::optional<FileStatus> status = status_of(look);
  if (status && status->kind == FileKind::other)
    return Status::system(Operation::open, EISDIR);
  if (status && status->kind == FileKind::regular && !status->any_write_permission) {
    return look;
  }
  return Status::system(Operation::open, EACCES);
}

FileHandle create_file(const std::string& name) {
  std::optional<std::wstring> wide = wide_name(name);
  if (!wide) return FileHandle();
  return open_wide(*wide, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                   FILE_ATTRIBUTE_NORMAL);
}

std::optional<FileStatus> status_of(const FileHandle& file) {
  return status_of_handle(handle_of(file));
}

std::optional<FileStatus> status_of_descriptor(int fd) {
  HANDLE handle = windows::standard_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return std::nullopt;
  }
  return status_of_handle(handle);
}

std::optional<FileStatus> status_of(const std::string& name) {
  std::optional<std::wstring> wide = wide_name(name);
  if (!wide) return std::nullopt;
  // Attributes only: a file that may not be read still has an identity.
  FileHandle file = open_wide(*wide, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  if (!file.is_open()) return std::nullopt;
  return status_of(file);
}

long read_some(const FileHandle& file, char* buffer, std::size_t size) {
  // One call reads at most this much, so that the count fits a DWORD.
  constexpr std::size_t kReadMax = std::size_t{1} << 30;
  DWORD got = 0;
  if (::ReadFile(handle_of(file), buffer, static_cast<DWORD>(std::min(size, kReadMax)),
                 &got, nullptr) != 0) {
    return static_cast<long>(got);
  }
  // The writer of a pipe is gone: the end, as on POSIX.
  if (::GetLastError() == ERROR_BROKEN_PIPE || ::GetLastError() == ERROR_HANDLE_EOF) {
    return 0;
  }
  set_errno_from_system();
  return -1;
}

bool write_all(const FileHandle& file, const char* bytes, std::size_t size) {
  constexpr std::size_t kWriteMax = std::size_t{1} << 30;
  while (size > 0) {
    DWORD put = 0;
    if (::WriteFile(handle_of(file), bytes, static_cast<DWORD>(std::min(size, kWriteMax)),
                    &put, nullptr) == 0) {
      set_errno_from_system();
      return false;
    }
    if (put == 0) {
      errno = EIO;
      return false;
    }
    bytes += put;
    size -= put;
  }
  return true;
}

bool seek_to_start(const FileHandle& file) { return seek_to(file, 0); }

bool seek_to(const FileHandle& file, std::uint64_t offset) {
  LARGE_INTEGER target;
  target.QuadPart = static_cast<LONGLONG>(offset);
  if (target.QuadPart < 0) {
    errno = EINVAL;
    return false;
  }
  if (::SetFilePointerEx(handle_of(file), target, nullptr, FILE_BEGIN) != 0) return true;
  set_errno_from_system();
  return false;
}

long copy_file_range(const FileHandle&, std::uint64_t, const FileHandle&, std::uint64_t) {
  // Windows copies between open handles only through the process; the caller
  // then copies the ordinary way.
  return -1;
}

FileHandle duplicate(int fd) {
  HANDLE handle = windows::standard_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return FileHandle();
  }
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0,
                        FALSE, DUPLICATE_SAME_ACCESS) == 0) {
    set_errno_from_system();
    return FileHandle();
  }
  return FileHandle(native_of(copy));
}

FileHandle duplicate(const FileHandle& file) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (::DuplicateHandle(::GetCurrentProcess(), handle_of(file), ::GetCurrentProcess(),
                        &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
    set_errno_from_system();
    return FileHandle();
  }
  return FileHandle(native_of(copy));
}

FileHandle anonymous_file() {
  // A temporary file that the system removes with its last handle; kept in
  // memory as long as the cache has room.
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH ||
      ::GetTempFileNameW(folder, L"qnd", 0, name) == 0) {
    set_errno_from_system();
    return FileHandle();
  }
  return open_wide(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS,
                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
}

bool truncate(const FileHandle& file) {
  // By the file's information, not SetEndOfFile: the position of a handle
  // shared with the writer stays where it is, as with ftruncate.
  FILE_END_OF_FILE_INFO end = {};
  if (::SetFileInformationByHandle(handle_of(file), FileEndOfFileInfo, &end,
                                   sizeof end) != 0) {
    return true;
  }
  set_errno_from_system();
  return false;
}

std::optional<std::string> resolved_path(const std::string& name) {
  std::optional<std::wstring> wide = wide_name(name);
  if (!wide) return std::nullopt;
  FileHandle file = open_wide(*wide, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  if (!file.is_open()) return std::nullopt;
  return windows::final_path(handle_of(file));
}

bool remove_file(const std::string& name) {
  std::optional<std::wstring> wide = wide_name(name);
  if (!wide) return false;
  if (::DeleteFileW(wide->c_str()) != 0) return true;
  set_errno_from_system();
  return false;
}

}  // namespace quendral
