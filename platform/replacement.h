// A regular file written whole or not at all: under a temporary name in the
// folder of the file it replaces, and renamed over that file only once it is
// complete and on the disk. Only where the folder refuses a new entry (no
// write or search permission, a sticky folder where the file may not be
// renamed over, no free inode) is the file itself written in place, as a
// device is, and then left untouched until its first byte is written.
#pragma once

#include <optional>
#include <string>

#include "platform/file.h"

namespace quendral {

// Temporary files are named `.NAME.XXXXXX`, NAME being the first bytes of
// the replaced file's name, whole UTF-8 characters: at most this many, and
// fewer where the folder's limit for a name needs it.
inline constexpr std::size_t kTemporaryNameKept = 200;
inline constexpr std::size_t kTemporaryNameRandom = 6;
// How many random names are tried before giving up on a temporary file.
inline constexpr int kTemporaryNameAttempts = 64;

// A folder as the system's calls reach it: an open handle on POSIX, names
// relative to it; on Windows, which has no calls relative to an open
// folder, its path with the separator at its end ("" for the working one).
struct Folder {
  FileHandle handle;
  std::string path;
};

// What is being written and what it is to replace. Until committed, an ending
// signal (platform/signals.h), discard() or the end of the Replacement takes
// away everything written: a temporary file is removed; a file written in
// place, once begin_writing has truncated it, is truncated again, for other
// links to it, and removed where its folder allows. Before that it is kept
// byte for byte.
class Replacement {
 public:
  Replacement() = default;
  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&& other) noexcept;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { discard(); }

  // False once committed or discarded, and for a Replacement of nothing.
  bool pending() const { return pending_; }
  bool in_place() const { return temporary_.empty(); }
  // True while a file written in place has lost what it held: once
  // begin_writing has truncated it, until committed or discarded.
  bool in_place_truncated() const { return pending_ && in_place() && !truncate_pending_; }

  // Called before the first byte is written: a file written in place is
  // truncated now, not sooner, and only from now on does a signal or
  // discard() take it away. False, with errno, when it cannot be truncated;
  // it is then as it was. Nothing to do for a temporary file.
  bool begin_writing();

  // fsyncs `written`, the file handed out with this replacement, closes it
  // and, unless written in place, renames it over the file it
  // replaces. False on any failure, leaving the replacement to be discarded.
  bool commit(FileHandle& written);
  void discard();

 private:
  friend struct ReplacementMaker;

  Folder folder_;
  std::string name_;       // of the replaced file, in folder_
  std::string temporary_;  // of the file written, in folder_; empty in place
  FileIdentity identity_;  // of the file written
  // In place: a handle of the file of its own, to truncate it by.
  FileHandle in_place_;
  bool pending_ = false;
  // In place: the existing file is not truncated yet.
  bool truncate_pending_ = false;
};

struct ReplacementStart {
  FileHandle file;  // open for writing, empty
  Replacement replacement;
};

// For `existing`, the regular file that `name` opened for writing: a
// temporary file beside the file that `name` reaches, links resolved, with
// its permission bits, and its owner and group as far as they can be set.
// When the folder refuses a new entry, or renaming over the file would not
// be allowed, `existing` itself, kept as it is until begin_writing. Nothing,
// with errno, when the temporary file failed for any other reason.
std::optional<ReplacementStart> start_replacing(const std::string& name,
                                                FileHandle existing);

// For a name that reaches nothing yet: a temporary file with the permission
// bits a new file gets, 0666 less the umask, so that the name appears only
// once complete; the file itself when the folder refuses a temporary file
// but not the file. Nothing
// when it cannot be created: in a missing folder, through a link that leads
// nowhere, with a slash at its end.
std::optional<ReplacementStart> start_creating(const std::string& name);

}  // namespace quendral
