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
  std::string_view piece;
  if (!next_piece(piece)) return false;
  std::memcpy(line.data(), piece.data(), piece.size());
  line[piece.size()] = '\0';
  return true;
}

bool HelpSource::read_piece_text(std::string_view& text) {
  if (!next_piece(text)) return false;
  // Each block was searched for NUL once when it was read, so that a piece
  // taken from a block without one needs no search of its own.
  if (block_has_nul_ || text.data() == gathered_.data()) {
    text = text.substr(0, ::strnlen(text.data(), text.size()));
  }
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

bool HelpSource::next_piece(std::string_view& piece) {
  return take_from_block(piece) || gather_piece(piece);
}

// Takes the next piece where it stands in the block, without copying it,
// when the block holds all of it: every piece but one per block. A CR LF
// pair is read as its LF here, by turning the CR into the piece's LF.
bool HelpSource::take_from_block(std::string_view& piece) {
  // One byte past a full piece is looked at, since a CR LF pair whose LF is
  // that byte ends the piece with a line feed.
  std::size_t window = std::min(left_, kPieceMax + 1);
  char* from = block_.get() + next_;
  char* line_feed =
      window > 0 ? static_cast<char*>(std::memchr(from, kLineFeed, window)) : nullptr;
  std::size_t length;
  std::size_t used;
  if (line_feed != nullptr) {
    std::size_t at = static_cast<std::size_t>(line_feed - from);
    if (at > 0 && from[at - 1] == kCarriageReturn) {
      from[at - 1] = kLineFeed;
      length = at;
      used = at + 1;
    } else {
      length = used = std::min(at + 1, kPieceMax);
    }
  } else if (window > kPieceMax) {
    length = used = kPieceMax;
  } else {
    return false;  // the piece runs on into the next block
  }
  next_ += used;
  left_ -= used;
  piece = std::string_view(from, length);
  return true;
}

// Gathers a piece that runs over the end of the block, a byte at a time, in a
// buffer of the source's own.
bool HelpSource::gather_piece(std::string_view& piece) {
  std::size_t taken = 0;
  while (taken < kPieceMax) {
    if (left_ == 0 && !read_block()) break;
    char c = block_[next_++];
    --left_;
    // A block never ends with the CR of a CR LF pair (see settle_block).
    if (c == kCarriageReturn && left_ > 0 && block_[next_] == kLineFeed) continue;
    gathered_[taken++] = c;
    if (c == kLineFeed) break;
  }
  if (taken == 0) return false;
  piece = std::string_view(gathered_.data(), taken);
  return true;
}

// Fills the block with the next bytes of text. False when there are none: at
// the end of the text (at_end_ set) or when the file could not be read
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
  if (received == 0 || !settle_block(static_cast<std::size_t>(received))) {
    if (!read_failed_) at_end_ = true;
    return false;
  }
  return true;
}

// Drops everything from the first Ctrl-Z on and settles a CR that ends the
// block, so that no CR LF pair straddles two blocks. The pairs inside the
// block are left for the piece scan, which meets each of them anyway: no
// byte of the block is moved. Returns false when no text byte is left, or
// when the file failed us while looking past a final CR.
bool HelpSource::settle_block(std::size_t received) {
  char* block = block_.get();
  std::size_t size = received;
  if (const void* ctrl_z = std::memchr(block, kCtrlZ, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - block);
    ctrl_z_seen_ = true;
  }
  if (size > 0 && block[size - 1] == kCarriageReturn) {
    // If a Ctrl-Z was cut off behind the CR, no LF follows; otherwise the
    // file tells.
    char next = 0;
    long more = ctrl_z_seen_ ? 0 : read_some(file_, &next, 1);
    if (more < 0) {
      read_failed_ = true;
      return false;
    }
    bool pair = more == 1 && next == kLineFeed;
    if (pair && size == 1) {
      // Dropping the CR would leave the block empty, which reads as the end
      // of the text: its LF takes its place instead.
      block[0] = kLineFeed;
    } else if (more == 1) {
      // The byte read opens the next block; of a pair only the LF is kept.
      if (pair) --size;
      if (!step_back_one_byte(file_)) {
        read_failed_ = true;
        return false;
      }
    }
  }
  block_has_nul_ = std::memchr(block, '\0', size) != nullptr;
  next_ = 0;
  left_ = size;
  return size > 0;
}

}  // namespace quendral
