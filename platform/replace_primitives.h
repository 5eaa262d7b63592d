// The calls the replace protocol (replacement.cc) needs from the system, one
// small set per system: posix/replace_primitives.cc and
// windows/replace_primitives.cc. Everything that decides (which name, when
// to fall back to writing in place, what a signal removes) stays above
// them, written once. Failures carry errno values; the Windows form maps its
// own errors to them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/replacement.h"
#include "platform/status.h"

namespace quendral::system {

// The last part of a name, in the folder where it stands.
struct FolderEntry {
  Folder folder;
  std::string name;
};

// The name as the system takes it together with `folder`: relative to the
// open folder on POSIX, a whole path on Windows.
inline std::string name_in(const Folder& folder, const std::string& name) {
  return folder.path + name;
}

// The entry at which `existing`, opened by `name`, stands, links resolved;
// nothing when none can be found. The caller checks that it is `existing`.
std::optional<FolderEntry> entry_of_open_file(const std::string& name,
                                              const FileHandle& existing);
// Where a file whose entry could not be found is removed by: `name` itself.
FolderEntry entry_by_name(const std::string& name);
// The entry a new file of `name` would take; nothing for a name that cannot
// be a file's (no last part, ".", "..", a separator at its end, a folder
// that is not there, a NUL byte).
std::optional<FolderEntry> entry_for_new_file(const std::string& name);

// Which file the entry itself is, a link in its place not followed.
std::optional<FileIdentity> identity_in(const Folder& folder, const std::string& name);
std::optional<FileIdentity> identity_of(const FileHandle& file);
// Success when nothing at all, not even a link that leads nowhere, has the name.
Status check_name_free(const Folder& folder, const std::string& name);

// The folder's limit for the bytes of one name.
std::size_t name_max(const Folder& folder);
// Bytes that need not be secret, only unlikely to repeat: exclusive creation
// settles any collision.
void random_bytes(unsigned char* bytes, std::size_t count);

enum class NewFileAccess {
  // 0666 less the umask, as a new file has always had.
  usual,
  // The owner's only, until the bits of the file it replaces are set.
  owner_only,
};
// Creates `name` in `folder`, failing (EEXIST) when anything has the name.
Expected<FileHandle> create_exclusive(const Folder& folder, const std::string& name,
                                      NewFileAccess access);
// Gives `file` the owner, group and permission bits of `like` as far as the
// system allows; what cannot be kept is no failure.
void keep_owner_and_mode(const FileHandle& file, const FileHandle& like);
// False where the folder lets no one but an owner rename over `existing`
// (a sticky folder such as /tmp), and this process is none of them.
bool may_rename_over(const Folder& folder, const FileHandle& existing);
// rename(2): `from` takes the place of `to`, both in `folder`.
Status rename_over(const Folder& folder, const std::string& from, const std::string& to);
// unlink(2) of the entry; what fails is left as it is.
void remove_entry(const Folder& folder, const std::string& name);
// fsync(2) of the file's data. A file or file system that cannot be synced
// fails with EINVAL.
Status fsync(const FileHandle& file);
// The folder's entries on the disk too, after a rename; where the system has
// nothing for it (Windows writes the rename through instead), nothing.
void fsync_folder(const Folder& folder);

}  // namespace quendral::system
