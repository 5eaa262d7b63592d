/*
 * Converts names and text between UTF-8 and UTF-16, maps GetLastError codes onto errno values, and
 * answers the handle queries the Windows platform code needs. Each failure sets errno, either
 * directly or through set_errno_from_system, so that a caller can build its Status with
 * last_system_error at once. final_path asks the system for a file's normalized path, and
 * user_path_of strips the long-path prefix from it and gives UTF-8.
 */
#include "platform/windows/native.h"

#include <cerrno>
#include <cstdint>

namespace quendral::windows {

std::optional<std::wstring> wide_name(std::string_view name) {
  // A NUL would end the name early in the wide C string, so such a name is reported as no such
  // file.
  if (name.find('\0') != std::string_view::npos) {
    errno = ENOENT;
    return std::nullopt;
  }
  // An empty input makes MultiByteToWideChar return 0, which would read as a failure, so it is
  // answered here.
  if (name.empty()) return std::wstring();
  // The first call, with no buffer, returns the number of UTF-16 units needed. With
  // MB_ERR_INVALID_CHARS, bytes that are not UTF-8 make it return 0.
  int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                   static_cast<int>(name.size()), nullptr, 0);
  if (size <= 0) {
    errno = ENOENT;
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                        static_cast<int>(name.size()), wide.data(), size);
  return wide;
}

std::string utf8_of(std::wstring_view text) {
  if (text.empty()) return std::string();
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
  // A failed conversion gives the same empty string as empty input.
  if (size <= 0) return std::string();
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                        narrow.data(), size, nullptr, nullptr);
  return narrow;
}

void set_errno_from_system() {
  // Any error not listed becomes EIO.
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_DELETE_PENDING:
    case ERROR_CANNOT_MAKE:
      errno = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_FILE_TOO_LARGE:
      errno = EFBIG;
      break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      errno = EPIPE;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      errno = ENOMEM;
      break;
    case ERROR_INVALID_HANDLE:
      errno = EBADF;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      errno = ENAMETOOLONG;
      break;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
      errno = EINVAL;
      break;
    default:
      errno = EIO;
      break;
  }
}

HANDLE standard_handle(int stream) {
  constexpr DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  if (stream < 0 || stream > 2) return INVALID_HANDLE_VALUE;
  HANDLE handle = ::GetStdHandle(kStreams[stream]);
  // GetStdHandle gives null for a stream the process lacks; it is mapped to INVALID_HANDLE_VALUE
  // so callers test one value only.
  return handle == nullptr ? INVALID_HANDLE_VALUE : handle;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

std::optional<FileIdentity> identity_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info) == 0) {
    set_errno_from_system();
    return std::nullopt;
  }
  return identity_from(info);
}

std::optional<FileIdentity> identity_at(const std::wstring& path) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, and backup semantics
  // lets a folder open too.
  HANDLE handle =
      ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from_system();
    return std::nullopt;
  }
  std::optional<FileIdentity> identity = identity_of(handle);
  ::CloseHandle(handle);
  return identity;
}

std::optional<std::string> final_path(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD size =
        ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) {
      set_errno_from_system();
      return std::nullopt;
    }
    // When the path fits, the call returns its length without the NUL; when it does not, it
    // returns the size needed, NUL included. For a 300-unit path and a 260-unit buffer the first
    // call returns 301 and the buffer grows to 301. The retry returns 300, which is below 301, so
    // the path is whole and is trimmed to 300.
    bool whole = size < path.size();
    path.resize(size);
    if (whole) break;
  }
  return user_path_of(path);
}

std::string user_path_of(std::wstring path) {
  constexpr std::wstring_view kLong = L"\\\\?\\";
  constexpr std::wstring_view kLongUnc = L"\\\\?\\UNC\\";
  if (path.starts_with(kLongUnc)) {
    path = L"\\\\" + path.substr(kLongUnc.size());
  } else if (path.starts_with(kLong)) {
    path.erase(0, kLong.size());
  }
  return utf8_of(path);
}

}  // namespace quendral::windows
