// The Windows form: whole paths instead of a folder handle (Windows has no
// calls relative to an open folder), MoveFileExW for the rename, and the
// console control handler (windows/signals.cc) for the ending signals.
#define _CRT_RAND_S
#include "platform/replacement.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/signals.h"
#include "platform/windows/native.h"

namespace quendral {

using windows::handle_of;
using windows::native_of;
using windows::wide_name;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

constexpr char kNameLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameLetterCount = sizeof kNameLetters - 1;

// A whole path as its folder, separator included, and its last part.
struct FolderEntry {
  std::string folder;
  std::string name;
  std::string path() const { return folder + name; }
};

std::optional<FolderEntry> entry_of(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  // "C:name" is in the drive's current folder.
  if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 1;
  std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return FolderEntry{std::move(folder), std::move(last)};
}

// The entry itself, a link not followed.
std::optional<FileIdentity> identity_at(const std::string& path) {
  std::optional<std::wstring> wide = wide_name(path);
  if (!wide) return std::nullopt;
  HANDLE handle = ::CreateFileW(
      wide->c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  FileHandle file(native_of(handle));
  std::optional<FileStatus> status = status_of(file);
  if (!status) return std::nullopt;
  return status->identity;
}

std::optional<FileIdentity> identity_of(const FileHandle& file) {
  std::optional<FileStatus> status = status_of(file);
  if (!status) return std::nullopt;
  return status->identity;
}

// The path the system holds for an open file, links resolved, in the form a
// user types: C:\folder\name.
std::optional<std::string> final_path(const FileHandle& file) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = ::GetFinalPathNameByHandleW(handle_of(file), path.data(),
                                             static_cast<DWORD>(path.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) return std::nullopt;
    bool whole = size < path.size();
    path.resize(size);
    if (whole) break;
  }
  return windows::user_path_of(path);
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

std::string random_letters() {
  std::string letters;
  for (std::size_t i = 0; i < kTemporaryNameRandom; ++i) {
    unsigned int value = 0;
    // Without it a clock will do: CREATE_NEW settles any collision.
    if (::rand_s(&value) != 0) value = static_cast<unsigned int>(::GetTickCount64() + i);
    letters += kNameLetters[value % kNameLetterCount];
  }
  return letters;
}

struct TemporaryFile {
  FileHandle file;
  std::string path;
};

// The attributes a replacement keeps from the file it replaces, as POSIX
// keeps permission bits: a help file the user hid stays hidden. Read-only
// is not among them: such a file is refused before.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

DWORD attributes_to_keep(const FolderEntry& beside) {
  std::optional<std::wstring> wide = wide_name(beside.path());
  DWORD old = wide ? ::GetFileAttributesW(wide->c_str()) : INVALID_FILE_ATTRIBUTES;
  if (old == INVALID_FILE_ATTRIBUTES || (old & kKeptAttributes) == 0) {
    return FILE_ATTRIBUTE_NORMAL;
  }
  return old & kKeptAttributes;
}

std::optional<TemporaryFile> create_temporary(const FolderEntry& beside) {
  const DWORD attributes = attributes_to_keep(beside);
  std::string kept = beside.name.substr(0, kTemporaryNameKept);
  // Never half a character: the name must stay UTF-8.
  if (kept.size() < beside.name.size()) {
    while (!kept.empty() &&
           (static_cast<unsigned char>(beside.name[kept.size()]) & 0xC0) == 0x80) {
      kept.pop_back();
    }
  }
  std::string prefix = beside.folder + "." + kept + ".";
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string path = prefix + random_letters();
    std::optional<std::wstring> wide = wide_name(path);
    if (!wide) return std::nullopt;
    HANDLE handle = ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                  nullptr, CREATE_NEW, attributes, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      return TemporaryFile{FileHandle(native_of(handle)), std::move(path)};
    }
    if (::GetLastError() != ERROR_FILE_EXISTS &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void delete_path(const std::string& path) {
  if (std::optional<std::wstring> wide = wide_name(path))
    (void)::DeleteFileW(wide->c_str());
}

}  // namespace

// Fills in a Replacement; the only code that sees its insides besides its own.
// name_ and temporary_ hold whole paths; folder_ stays closed.
struct ReplacementMaker {
  static std::optional<ReplacementStart> temporary(FolderEntry entry,
                                                   TemporaryFile made) {
    std::optional<FileIdentity> identity = identity_of(made.file);
    if (!identity) {
      made.file.close();
      delete_path(made.path);
      return std::nullopt;
    }
    ReplacementStart start;
    Replacement& replacement = start.replacement;
    replacement.name_ = entry.path();
    replacement.temporary_ = std::move(made.path);
    replacement.identity_ = *identity;
    replacement.pending_ = true;
    remove_on_ending_signal(replacement.folder_, replacement.temporary_, *identity,
                            nullptr);
    start.file = std::move(made.file);
    return start;
  }

  static std::optional<ReplacementStart> in_place(std::string path, FileHandle file,
                                                  bool created) {
    EndingSignalsHeld held;
    std::optional<FileIdentity> identity = identity_of(file);
    FileHandle own = duplicate(file);
    if (!identity || !own.is_open()) {
      if (created) {
        file.close();
        delete_path(path);
      }
      return std::nullopt;
    }
    ReplacementStart start;
    Replacement& replacement = start.replacement;
    replacement.name_ = std::move(path);
    replacement.identity_ = *identity;
    replacement.in_place_ = std::move(own);
    replacement.pending_ = true;
    // An existing file is kept as it is until its first byte is written.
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
  // On the disk before the name leads to it. A device or file system that
  // cannot flush says so with ERROR_INVALID_FUNCTION: nothing to wait for.
  if (::FlushFileBuffers(handle_of(written)) == 0 &&
      ::GetLastError() != ERROR_INVALID_FUNCTION) {
    windows::set_errno_from_system();
    return false;
  }
  EndingSignalsHeld held;
  if (!written.close()) return false;
  if (!in_place()) {
    std::optional<std::wstring> from = wide_name(temporary_);
    std::optional<std::wstring> to = wide_name(name_);
    // Write-through: the rename is on the disk before the call returns.
    if (!from || !to ||
        ::MoveFileExW(from->c_str(), to->c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
      windows::set_errno_from_system();
      return false;
    }
  }
  forget_removal_on_ending_signal();
  pending_ = false;
  in_place_.close();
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
      if (identity_at(written) == identity_) delete_path(written);
    }
    forget_removal_on_ending_signal();
    pending_ = false;
  }
  in_place_.close();
}

std::optional<ReplacementStart> start_replacing(const std::string& name,
                                                FileHandle existing) {
  std::optional<FileIdentity> identity = identity_of(existing);
  if (!identity) return std::nullopt;
  std::optional<FolderEntry> entry;
  if (std::optional<std::string> path = final_path(existing)) entry = entry_of(*path);
  if (entry && identity_at(entry->path()) == identity) {
    EndingSignalsHeld held;
    if (std::optional<TemporaryFile> made = create_temporary(*entry)) {
      return ReplacementMaker::temporary(std::move(*entry), std::move(*made));
    }
  }
  // In place; a file whose entry could not be found is removed, if at all,
  // by the name given.
  std::string path = entry && identity_at(entry->path()) == identity
                         ? entry->path()
                         : full_path(name).value_or(name);
  return ReplacementMaker::in_place(std::move(path), std::move(existing), false);
}

std::optional<ReplacementStart> start_creating(const std::string& name) {
  std::optional<std::string> path = full_path(name);
  // A name that ends in a separator names a folder, not a file to create.
  if (!path || name.empty() || name.back() == '/' || name.back() == '\\') {
    return std::nullopt;
  }
  std::optional<FolderEntry> entry = entry_of(*path);
  if (!entry) return std::nullopt;
  // Something there after all, a link that leads nowhere among them.
  std::optional<std::wstring> wide = wide_name(entry->path());
  if (!wide) return std::nullopt;
  if (::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) {
    errno = EEXIST;
    return std::nullopt;
  }
  if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
    windows::set_errno_from_system();
    return std::nullopt;
  }
  {
    EndingSignalsHeld held;
    if (std::optional<TemporaryFile> made = create_temporary(*entry)) {
      return ReplacementMaker::temporary(std::move(*entry), std::move(*made));
    }
  }
  EndingSignalsHeld held;
  HANDLE handle = ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    windows::set_errno_from_system();
    return std::nullopt;
  }
  return ReplacementMaker::in_place(entry->path(), FileHandle(native_of(handle)), true);
}

}  // namespace quendral
