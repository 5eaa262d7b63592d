// The replace protocol's calls on Windows: whole paths instead of a folder
// handle (Windows has no calls relative to an open folder), MoveFileExW for
// the rename, FlushFileBuffers for fsync.
#define _CRT_RAND_S
#include "platform/replace_primitives.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/path.h"
#include "platform/windows/native.h"

namespace quendral::system {

using windows::handle_of;
using windows::wide_name;

namespace {

// NTFS and FAT allow 255 UTF-16 units in a name; UTF-8 takes at least as
// many bytes as UTF-16 takes units, so 255 bytes always fit.
constexpr std::size_t kNameMax = 255;

std::optional<FolderEntry> entry_of(const std::string& path) {
  PathParts parts = split_path(path, PathStyle::windows);
  std::string last(parts.last);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return FolderEntry{Folder{FileHandle(), std::string(parts.folder)}, std::move(last)};
}

std::optional<std::string> full_path(const std::string& name) {
  std::optional<std::wstring> wide = wide_name(name);
  if (!wide) return std::nullopt;
  DWORD size = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring path(size, L'\0');
  size = ::GetFullPathNameW(wide->c_str(), size, path.data(), nullptr);
  if (size == 0 || size >= path.size()) return std::nullopt;
  path.resize(size);
  return windows::utf8_of(path);
}

std::optional<std::wstring> wide_in(const Folder& folder, const std::string& name) {
  return wide_name(name_in(folder, name));
}

Status failed(Operation operation) {
  windows::set_errno_from_system();
  return Status::last_system_error(operation);
}

}  // namespace

std::optional<FolderEntry> entry_of_open_file(const std::string&,
                                              const FileHandle& existing) {
  std::optional<std::string> path = windows::final_path(handle_of(existing));
  if (!path) return std::nullopt;
  return entry_of(*path);
}

FolderEntry entry_by_name(const std::string& name) {
  return FolderEntry{Folder{}, full_path(name).value_or(name)};
}

std::optional<FolderEntry> entry_for_new_file(const std::string& name) {
  std::optional<std::string> path = full_path(name);
  // A name that ends in a separator names a folder, not a file to create.
  if (!path || name.empty() || name.back() == '/' || name.back() == '\\') {
    return std::nullopt;
  }
  return entry_of(*path);
}

std::optional<FileIdentity> identity_in(const Folder& folder, const std::string& name) {
  std::optional<std::wstring> wide = wide_in(folder, name);
  if (!wide) return std::nullopt;
  return windows::identity_at(*wide);
}

std::optional<FileIdentity> identity_of(const FileHandle& file) {
  return windows::identity_of(handle_of(file));
}

Status check_name_free(const Folder& folder, const std::string& name) {
  std::optional<std::wstring> wide = wide_in(folder, name);
  if (!wide) return Status::last_system_error(Operation::create);
  if (::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) {
    return Status::system(Operation::create, EEXIST);
  }
  if (::GetLastError() != ERROR_FILE_NOT_FOUND) return failed(Operation::create);
  return Status();
}

std::size_t name_max(const Folder&) { return kNameMax; }

void random_bytes(unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    unsigned int value = 0;
    // Without it a clock will do.
    if (::rand_s(&value) != 0) value = static_cast<unsigned int>(::GetTickCount64() + i);
    bytes[i] = static_cast<unsigned char>(value);
  }
}

// Windows keeps no permission bits to start private: every new file has the
// folder's inherited access.
Expected<FileHandle> create_exclusive(const Folder& folder, const std::string& name,
                                      NewFileAccess) {
  std::optional<std::wstring> wide = wide_in(folder, name);
  if (!wide) return Status::last_system_error(Operation::create);
  HANDLE handle =
      ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, windows::kShareAll,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed(Operation::create);
  return FileHandle(windows::native_of(handle));
}

// The new file has its folder's inherited access, as the old one most
// likely had. Of the attributes it keeps those a user sets to keep a file
// out of sight, as POSIX keeps permission bits: a help file the user hid
// stays hidden. Read-only is not among them: such a file is refused before.
void keep_owner_and_mode(const FileHandle& file, const FileHandle& like) {
  constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  BY_HANDLE_FILE_INFORMATION old = {};
  if (::GetFileInformationByHandle(handle_of(like), &old) == 0) return;
  const DWORD kept = old.dwFileAttributes & kKeptAttributes;
  if (kept == 0) return;
  FILE_BASIC_INFO basic = {};
  if (::GetFileInformationByHandleEx(handle_of(file), FileBasicInfo, &basic,
                                     sizeof basic) == 0) {
    return;
  }
  basic.FileAttributes = (basic.FileAttributes & ~FILE_ATTRIBUTE_NORMAL) | kept;
  (void)::SetFileInformationByHandle(handle_of(file), FileBasicInfo, &basic,
                                     sizeof basic);
}

// Whoever may write the folder may rename over a file in it.
bool may_rename_over(const Folder&, const FileHandle&) { return true; }

Status rename_over(const Folder& folder, const std::string& from, const std::string& to) {
  std::optional<std::wstring> wide_from = wide_in(folder, from);
  std::optional<std::wstring> wide_to = wide_in(folder, to);
  if (!wide_from || !wide_to) return Status::last_system_error(Operation::rename);
  // Write-through: the rename is on the disk before the call returns, which
  // is all the folder's fsync does on POSIX.
  if (::MoveFileExW(wide_from->c_str(), wide_to->c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    return failed(Operation::rename);
  }
  return Status();
}

void remove_entry(const Folder& folder, const std::string& name) {
  if (std::optional<std::wstring> wide = wide_in(folder, name))
    (void)::DeleteFileW(wide->c_str());
}

// A device or file system that cannot flush says so with
// ERROR_INVALID_FUNCTION, which is EINVAL.
Status fsync(const FileHandle& file) {
  if (::FlushFileBuffers(handle_of(file)) == 0) return failed(Operation::sync);
  return Status();
}

// Windows has no fsync of a folder open for reading: FlushFileBuffers wants
// a handle with write access, which a folder does not give. The rename was
// written through instead (rename_over).
void fsync_folder(const Folder&) {}

}  // namespace quendral::system
