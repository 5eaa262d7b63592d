#include "helpsource/help_source.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quendral {

std::string_view piece_text(const LineBuffer& line) {
  return std::string_view(line.data(), ::strnlen(line.data(), line.size()));
}

std::optional<HelpSource> HelpSource::open(const std::string& name,
                                           std::size_t block_size) {
  FileHandle file = open_for_reading(name);
  if (!file.is_open()) return std::nullopt;
  std::optional<FileStatus> status = status_of(file);
  if (!status || status->kind != FileKind::regular) return std::nullopt;
  return HelpSource(std::move(file), block_size);
}

HelpSource HelpSource::over(FileHandle file, std::size_t block_size) {
  return HelpSource(std::move(file), block_size);
}

std::optional<FileIdentity> HelpSource::identity() const {
  std::optional<FileStatus> status = status_of(file_);
  if (!status) return std::nullopt;
  return status->identity;
}

bool HelpSource::read_piece(LineBuffer& line) {
  std::size_t taken = 0;
  while (taken < kPieceMax) {
    if (left_ == 0 && !read_block()) break;
    const char* from = block_.get() + next_;
    std::size_t want = std::min(left_, kPieceMax - taken);
    const void* line_feed = std::memchr(from, kLineFeed, want);
    std::size_t count = line_feed ? static_cast<const char*>(line_feed) - from + 1 : want;
    std::memcpy(line.data() + taken, from, count);
    taken += count;
    next_ += count;
    left_ -= count;
    if (line_feed) break;
  }
  if (taken == 0) return false;
  line[taken] = '\0';
  return true;
}

void HelpSource::rewind() {
  next_ = 0;
  left_ = 0;
  at_end_ = false;
  read_failed_ = false;
  if (seek_to_start(file_)) ctrl_z_seen_ = false;
}

void HelpSource::close() {
  block_.reset();
  file_.close();
}

// Fills the block with the next text bytes. False when there are none: at the
// end of the text (at_end_ set) or when the file could not be read
// (read_failed_ set; the next call asks the file again).
bool HelpSource::read_block() {
  if (at_end_) return false;
  if (ctrl_z_seen_) {
    at_end_ = true;
    return false;
  }
  if (!block_) {
    block_.reset(new (std::nothrow) char[block_size_]);
    // Without memory for a block the file is read a byte at a time into the
    // one-byte block that is always to be had.
    if (!block_) {
      block_size_ = 1;
      block_.reset(new char[1]);
    }
  }
  long received = read_some(file_, block_.get(), block_size_);
  if (received < 0) {
    read_failed_ = true;
    return false;
  }
  if (received == 0 || !translate_block(static_cast<std::size_t>(received))) {
    if (!read_failed_) at_end_ = true;
    return false;
  }
  return true;
}

// Turns the bytes received into text, in place: drops everything from the
// first Ctrl-Z on, and the CR of every CR LF pair. Returns false when no text
// byte is left, or when the file failed us while looking past a final CR.
bool HelpSource::translate_block(std::size_t received) {
  char* block = block_.get();
  std::size_t size = received;
  if (const void* ctrl_z = std::memchr(block, kCtrlZ, size)) {
    size = static_cast<const char*>(ctrl_z) - block;
    ctrl_z_seen_ = true;
  }
  std::size_t out = 0;
  std::size_t in = 0;
  while (in < size) {
    const void* found = std::memchr(block + in, kCarriageReturn, size - in);
    std::size_t run_end = found ? static_cast<const char*>(found) - block : size;
    std::memmove(block + out, block + in, run_end - in);
    out += run_end - in;
    in = run_end;
    if (!found) break;
    ++in;  // past the CR
    if (in < size) {
      if (block[in] != kLineFeed) block[out++] = kCarriageReturn;
      continue;
    }
    // The CR ends what was received. If a Ctrl-Z was cut off behind it, no LF
    // follows; otherwise the file tells.
    char next = 0;
    long more = ctrl_z_seen_ ? 0 : read_some(file_, &next, 1);
    if (more < 0) {
      read_failed_ = true;
      return false;
    }
    if (more == 1 && next == kLineFeed) {
      block[out++] = kLineFeed;
    } else {
      block[out++] = kCarriageReturn;
      // The byte belongs to the next block.
      if (more == 1 && !step_back_one_byte(file_)) {
        read_failed_ = true;
        return false;
      }
    }
  }
  next_ = 0;
  left_ = out;
  return out > 0;
}

}  // namespace quendral
