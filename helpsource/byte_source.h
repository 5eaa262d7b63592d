// Where a help source's bytes come from: its file, or bytes in memory that
// can be told to fail at a chosen byte, so that every failed read can be
// tested at every block size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "platform/file.h"

namespace quendral {

struct FileBytes {
  FileHandle file;
  // Where the next read starts, when the file's position is shared with
  // another reader of the same open file (a duplicate handle); nothing when
  // the reads simply go on from where the file stands.
  std::optional<std::uint64_t> place;
};

struct MemoryBytes {
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

  std::string bytes;
  std::uint64_t position = 0;
  // A read that would deliver this byte delivers what stands before it, and
  // the next read fails; so do all later reads of it until it is changed.
  std::uint64_t fail_at = kNever;
};

using ByteSource = std::variant<FileBytes, MemoryBytes>;

// Up to `size` bytes from where the source stands: how many, 0 at its end, -1
// when the read failed.
long read_bytes(ByteSource& source, char* to, std::size_t size);
bool go_to_start(ByteSource& source);
// The file behind the source, for copies the system can make by itself;
// nothing for bytes in memory.
const FileHandle* file_of(const ByteSource& source);

}  // namespace quendral
