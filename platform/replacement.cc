// The replace protocol, written once for every system: a temporary file
// beside the file it replaces, fsync, rename over it, fsync the folder; the
// file itself, truncated only once writing begins, where the folder takes no
// new entry. The calls it makes of the system are in replace_primitives.h.
#include "platform/replacement.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/replace_primitives.h"
#include "platform/signals.h"

namespace quendral {

namespace {

using system::FolderEntry;
using system::name_in;

constexpr char kNameLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameLetterCount = sizeof kNameLetters - 1;

std::string random_letters() {
  unsigned char bytes[kTemporaryNameRandom];
  system::random_bytes(bytes, sizeof bytes);
  std::string letters;
  for (unsigned char byte : bytes) letters += kNameLetters[byte % kNameLetterCount];
  return letters;
}

struct TemporaryFile {
  FileHandle file;
  std::string name;  // in the folder of the file it stands for
};

// The first bytes of `name` that leave room for the dot before and the dot
// and random letters after within the folder's limit for a name, cut before
// a whole UTF-8 character so that the temporary name is as readable as the
// name it stands for.
std::string name_kept(const Folder& folder, const std::string& name) {
  std::size_t name_max = system::name_max(folder);
  constexpr std::size_t kAdded = 2 + kTemporaryNameRandom;
  std::size_t room = name_max > kAdded ? name_max - kAdded : 0;
  std::size_t kept = std::min({name.size(), kTemporaryNameKept, room});
  constexpr unsigned char kContinuationMask = 0xC0;
  constexpr unsigned char kContinuation = 0x80;
  while (kept > 0 && kept < name.size() &&
         (static_cast<unsigned char>(name[kept]) & kContinuationMask) == kContinuation) {
    --kept;
  }
  return name.substr(0, kept);
}

// `.NAME.XXXXXX` beside `beside`, new letters while the name is taken.
Expected<TemporaryFile> create_temporary(const FolderEntry& beside,
                                         system::NewFileAccess access) {
  // Appended, not "." + ...: GCC 12 at -O3 warns falsely about the latter.
  std::string prefix(1, '.');
  prefix += name_kept(beside.folder, beside.name);
  prefix += '.';
  Status failure = Status::system(Operation::create, EEXIST);
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string name = prefix + random_letters();
    Expected<FileHandle> made = system::create_exclusive(beside.folder, name, access);
    if (made) return TemporaryFile{std::move(*made), std::move(name)};
    failure = made.status();
    if (failure.system_code() != EEXIST) break;
  }
  return failure;
}

// Why a folder took no temporary file, when that is a reason to write the
// file in place: it may not be written or searched, or holds no room for
// one more entry. Any other failure is a failure.
bool folder_refuses_new_entry(const Status& failure) {
  int error = failure.system_code();
#ifdef EDQUOT  // Windows has no quotas by that name
  if (error == EDQUOT) return true;
#endif
  return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC;
}

}  // namespace

// Fills in a Replacement; the only code that sees its insides besides its own.
struct ReplacementMaker {
  static void pending(Replacement& replacement, FolderEntry entry,
                      FileIdentity identity) {
    replacement.folder_ = std::move(entry.folder);
    replacement.name_ = std::move(entry.name);
    replacement.identity_ = identity;
    replacement.pending_ = true;
  }

  static std::optional<ReplacementStart> temporary(FolderEntry entry,
                                                   TemporaryFile made) {
    std::optional<FileIdentity> identity = system::identity_of(made.file);
    if (!identity) {
      made.file.close();
      system::remove_entry(entry.folder, made.name);
      return std::nullopt;
    }
    ReplacementStart start;
    Replacement& replacement = start.replacement;
    pending(replacement, std::move(entry), *identity);
    replacement.temporary_ = std::move(made.name);
    remove_on_ending_signal(replacement.folder_.handle,
                            name_in(replacement.folder_, replacement.temporary_),
                            *identity, nullptr);
    start.file = std::move(made.file);
    return start;
  }

  // A file just created is registered for removal at once, both while the
  // ending signals are blocked, so that no signal finds it made and kept,
  // and is removed again when this fails. An existing file is left as it is
  // until its first byte is written (begin_writing).
  static std::optional<ReplacementStart> in_place(FolderEntry entry, FileHandle file,
                                                  bool created) {
    EndingSignalsHeld held;
    std::optional<FileIdentity> identity = system::identity_of(file);
    FileHandle own = duplicate(file);
    if (!identity || !own.is_open()) {
      if (created) {
        file.close();
        system::remove_entry(entry.folder, entry.name);
      }
      return std::nullopt;
    }
    ReplacementStart start;
    Replacement& replacement = start.replacement;
    pending(replacement, std::move(entry), *identity);
    replacement.in_place_ = std::move(own);
    replacement.truncate_pending_ = !created;
    if (created) {
      remove_on_ending_signal(replacement.folder_.handle,
                              name_in(replacement.folder_, replacement.name_), *identity,
                              &replacement.in_place_);
    }
    start.file = std::move(file);
    return start;
  }
};

Replacement::Replacement(Replacement&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      temporary_(std::move(other.temporary_)),
      identity_(other.identity_),
      in_place_(std::move(other.in_place_)),
      pending_(std::exchange(other.pending_, false)),
      truncate_pending_(std::exchange(other.truncate_pending_, false)) {}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    temporary_ = std::move(other.temporary_);
    identity_ = other.identity_;
    in_place_ = std::move(other.in_place_);
    pending_ = std::exchange(other.pending_, false);
    truncate_pending_ = std::exchange(other.truncate_pending_, false);
  }
  return *this;
}

bool Replacement::begin_writing() {
  if (!pending_ || !truncate_pending_) return true;
  // Registered before it is truncated, both while the ending signals are
  // blocked: no signal finds the file truncated and kept, nor removes it
  // still whole.
  EndingSignalsHeld held;
  remove_on_ending_signal(folder_.handle, name_in(folder_, name_), identity_, &in_place_);
  if (!truncate(in_place_)) {
    int error = errno;
    forget_removal_on_ending_signal();
    errno = error;
    return false;
  }
  truncate_pending_ = false;
  return true;
}

bool Replacement::commit(FileHandle& written) {
  if (!pending_) return false;
  // A file written in place with nothing written to it still becomes empty.
  if (!begin_writing()) return false;
  // On the disk before the name leads to it: after a crash the name holds
  // the old file or the new one, never an empty or partial one. A file
  // system that cannot sync says so with EINVAL; there is nothing to wait for.
  Status synced = system::fsync(written);
  if (!synced.ok() && synced.system_code() != EINVAL) {
    errno = synced.system_code();
    return false;
  }
  {
    EndingSignalsHeld held;
    if (!written.close()) return false;
    if (!in_place()) {
      Status renamed = system::rename_over(folder_, temporary_, name_);
      if (!renamed.ok()) {
        errno = renamed.system_code();
        return false;
      }
    }
    forget_removal_on_ending_signal();
    pending_ = false;
  }
  // The rename on the disk too. Nothing was promised that this could lose,
  // and a folder opened without read access cannot be synced.
  if (!in_place()) system::fsync_folder(folder_);
  in_place_.close();
  folder_.handle.close();
  return true;
}

void Replacement::discard() {
  if (!pending_) return;
  {
    EndingSignalsHeld held;
    // Not a byte written in place yet: the file is kept as it was.
    if (truncate_pending_) {
      truncate_pending_ = false;
    } else {
      if (in_place_.is_open()) (void)truncate(in_place_);
      const std::string& written = in_place() ? name_ : temporary_;
      if (system::identity_in(folder_, written) == identity_) {
        system::remove_entry(folder_, written);
      }
    }
    forget_removal_on_ending_signal();
    pending_ = false;
  }
  in_place_.close();
  folder_.handle.close();
}

std::optional<ReplacementStart> start_replacing(const std::string& name,
                                                FileHandle existing) {
  std::optional<FileIdentity> identity = system::identity_of(existing);
  if (!identity) return std::nullopt;
  std::optional<FolderEntry> entry = system::entry_of_open_file(name, existing);
  // The entry must be the very file opened: a name under /proc/self/fd may
  // lead to a path that is no longer, or never was, that file. Such a file
  // is written in place and removed, if at all, by the name given.
  if (!entry || system::identity_in(entry->folder, entry->name) != identity) {
    entry = system::entry_by_name(name);
  } else if (system::may_rename_over(entry->folder, existing)) {
    EndingSignalsHeld held;
    Expected<TemporaryFile> made =
        create_temporary(*entry, system::NewFileAccess::owner_only);
    if (made) {
      system::keep_owner_and_mode(made->file, existing);
      return ReplacementMaker::temporary(std::move(*entry), std::move(*made));
    }
    if (!folder_refuses_new_entry(made.status())) {
      errno = made.status().system_code();
      return std::nullopt;
    }
  }
  return ReplacementMaker::in_place(std::move(*entry), std::move(existing), false);
}

std::optional<ReplacementStart> start_creating(const std::string& name) {
  std::optional<FolderEntry> entry = system::entry_for_new_file(name);
  if (!entry) return std::nullopt;
  // Something there after all, a link that leads nowhere among them:
  // exclusive creation has always refused it, and following such a link
  // could create a file anywhere.
  if (Status free = system::check_name_free(entry->folder, entry->name); !free.ok()) {
    // The name was opened and reached nothing, which is why it is being
    // created: what holds it leads nowhere, and that is the reason given.
    errno = free.system_code() == EEXIST ? ENOENT : free.system_code();
    return std::nullopt;
  }
  {
    EndingSignalsHeld held;
    Expected<TemporaryFile> made = create_temporary(*entry, system::NewFileAccess::usual);
    if (made) return ReplacementMaker::temporary(std::move(*entry), std::move(*made));
    if (!folder_refuses_new_entry(made.status())) {
      errno = made.status().system_code();
      return std::nullopt;
    }
  }
  EndingSignalsHeld held;
  Expected<FileHandle> file =
      system::create_exclusive(entry->folder, entry->name, system::NewFileAccess::usual);
  if (!file) {
    errno = file.status().system_code();
    return std::nullopt;
  }
  return ReplacementMaker::in_place(std::move(*entry), std::move(*file), true);
}

}  // namespace quendral
