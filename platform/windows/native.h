// What the Windows form of platform/ shares: names between UTF-8 and UTF-16,
// errno from the system's error, and handles.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace quendral::windows {

// `name` for the W calls. Nothing, with errno ENOENT, for bytes that are not
// UTF-8 or that hold a NUL: no Windows name can be spelt by them.
std::optional<std::wstring> wide_name(std::string_view name);
// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8_of(std::wstring_view text);
// A path in the system's own long form, \\?\C:\... or \\?\UNC\server\...,
// as the name a user would give, in UTF-8.
std::string user_path_of(std::wstring path);

// Every file is opened so that others, and this tool, may still read, write,
// rename and delete it: a help file being written can then be removed by
// name at once, as on POSIX, and a help source open for reading is no lock.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Which file the information is of: volume serial number and file index.
inline FileIdentity identity_from(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}
// Which file an open handle is, by identity_from. Nothing,
// with errno, when the system cannot tell.
std::optional<FileIdentity> identity_of(HANDLE handle);
// Which file the entry `path` itself is, a link in its place not followed.
std::optional<FileIdentity> identity_at(const std::wstring& path);
// The path the system holds for an open file, links resolved, in the form a
// user types (C:\folder\name). Nothing, with errno, when it has none.
std::optional<std::string> final_path(HANDLE handle);

// Sets errno from GetLastError(), so that the layers above report the same
// reasons, in the same words, as on POSIX.
void set_errno_from_system();

inline HANDLE handle_of(const FileHandle& file) {
  return reinterpret_cast<HANDLE>(file.native());
}
inline NativeHandle native_of(HANDLE handle) {
  return reinterpret_cast<NativeHandle>(handle);
}

// The handle of standard input, output or error (0, 1, 2); INVALID_HANDLE_VALUE
// for any other number or a stream the process was started without.
HANDLE standard_handle(int stream);
// True for a console's input or screen buffer: its mode can be read.
bool is_console(HANDLE handle);

}  // namespace quendral::windows
