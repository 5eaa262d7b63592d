/*
 * Reads a help source's bytes from its file or from memory, choosing by which one the variant
 * holds. A file whose position is shared seeks to its own remembered place before each read and
 * moves that place on by what arrived; memory stops short of fail_at and fails the read that
 * starts there.
 */
#include "helpsource/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quendral {

namespace {

long read_memory(MemoryBytes& memory, char* to, std::size_t size) {
  if (memory.position == memory.fail_at) {
    errno = EIO;
    return -1;
  }
  // With fail_at 4, position 0 and size 8, four bytes come back, and the next read, starting at 4,
  // fails.
  std::uint64_t end = std::min<std::uint64_t>(memory.bytes.size(), memory.fail_at);
  if (memory.position >= end) return 0;
  auto count =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, end - memory.position));
  std::memcpy(to, memory.bytes.data() + memory.position, count);
  memory.position += count;
  return static_cast<long>(count);
}

}  // namespace

long read_bytes(ByteSource& source, char* to, std::size_t size) {
  if (auto* file = std::get_if<FileBytes>(&source)) {
    if (!file->place) return read_some(file->file, to, size);
    if (!seek_to(file->file, *file->place)) return -1;
    long got = read_some(file->file, to, size);
    if (got > 0) *file->place += static_cast<std::uint64_t>(got);
    return got;
  }
  return read_memory(std::get<MemoryBytes>(source), to, size);
}

bool go_to_start(ByteSource& source) {
  if (auto* file = std::get_if<FileBytes>(&source)) {
    if (file->place) file->place = 0;
    return seek_to_start(file->file);
  }
  std::get<MemoryBytes>(source).position = 0;
  return true;
}

const FileHandle* file_of(const ByteSource& source) {
  const auto* file = std::get_if<FileBytes>(&source);
  return file != nullptr ? &file->file : nullptr;
}

}  // namespace quendral
