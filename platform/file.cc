// What a file handle is on every system: its moves, the same-file test and
// the words for a failure. The calls themselves are per system, in
// posix/file.cc and windows/file.cc.
#include "platform/file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_primitives.h"

namespace quendral {

FileHandle::FileHandle(FileHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

FileHandle::~FileHandle() { close(); }

bool FileHandle::close() {
  if (handle_ == kNoHandle) return true;
  return system::close_handle(std::exchange(handle_, kNoHandle));
}

bool is_same_file(const std::string& name, const FileIdentity& identity) {
  std::optional<FileStatus> status = status_of(name);
  return status && status->identity != FileIdentity{} && status->identity == identity;
}

std::string last_failure_reason() { return std::strerror(errno); }

}  // namespace quendral
