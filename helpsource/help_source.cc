#include "helpsource/help_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "helpsource/bulk_scan.h"

namespace quendral {

std::string_view piece_text(const LineBuffer& line) {
  return std::string_view(line.data(), ::strnlen(line.data(), line.size()));
}

HelpSource::HelpSource(ByteSource bytes, std::size_t block_size)
    : bytes_(std::move(bytes)), block_size_(std::max<std::size_t>(block_size, 1)) {
  if (const FileHandle* file = file_of(bytes_)) {
    opened_ = status_of(*file);
  } else {
    opened_ = FileStatus{};
    opened_->size = std::get<MemoryBytes>(bytes_).bytes.size();
  }
}

Opened<HelpSource> HelpSource::open(const std::string& name, std::size_t block_size) {
  FileHandle file = open_for_reading(name);
  if (!file.is_open()) return OpenFailure::from_system();
  std::optional<FileStatus> status = status_of(file);
  if (!status) return OpenFailure::from_system();
  if (status->kind != FileKind::regular)
    return OpenFailure::refused("not a regular file");
  return HelpSource(FileBytes{std::move(file), std::nullopt}, block_size);
}

HelpSource HelpSource::over(ByteSource bytes, std::size_t block_size) {
  return HelpSource(std::move(bytes), block_size);
}

std::optional<FileIdentity> HelpSource::identity() const {
  const FileHandle* file = file_of(bytes_);
  std::optional<FileStatus> status = file ? status_of(*file) : std::nullopt;
  if (!status) return std::nullopt;
  return status->identity;
}

bool HelpSource::changed() const {
  if (const FileHandle* file = file_of(bytes_)) {
    std::optional<FileStatus> now = status_of(*file);
    return !now || !opened_ || now->size != opened_->size ||
           now->modified != opened_->modified ||
           now->status_changed != opened_->status_changed ||
           now->identity != opened_->identity;
  }
  return std::get<MemoryBytes>(bytes_).bytes.size() != opened_->size;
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

std::int64_t HelpSource::skip_plain_pieces() {
  if (left_ == 0) return 0;
  const char* from = block_.get() + next_;
  PlainRun run = plain_pieces(from, from + left_, block_has_tilde_);
  next_ += run.bytes;
  left_ -= run.bytes;
  line_feeds_ += run.line_feeds;
  return run.pieces;
}

bool HelpSource::read_text_run(std::string_view& run) {
  // A NUL ends a piece's text early: such a block goes piece by piece.
  if (left_ == 0 || block_has_nul_) return false;
  char* from = block_.get() + next_;
  std::size_t size = whole_pieces(from, left_);
  if (size == 0) return false;
  next_ += size;
  left_ -= size;
  run = std::string_view(from, drop_pair_crs(from, size));
  return true;
}

bool HelpSource::pass_plain_blocks() {
  for (;;) {
    left_ = 0;
    if (!read_block()) return !read_failed_;
    if (block_has_tilde_ || block_has_nul_ || ctrl_z_seen_) return false;
  }
}

void HelpSource::rewind() {
  next_ = 0;
  left_ = 0;
  cr_held_back_ = false;
  at_end_ = false;
  read_failed_ = false;
  read_error_ = 0;
  line_feeds_ = 0;
  facts_ = {};
  if (go_to_start(bytes_)) {
    ctrl_z_seen_ = false;
  } else {
    // Reading on from wherever the file stands would hand out other text.
    fail_read();
    at_end_ = true;
  }
}

void HelpSource::close() {
  block_.reset();
  bytes_ = MemoryBytes{};
}

CopyResult HelpSource::copy_text(std::uint64_t bytes, const FileHandle& to) {
  CopyResult result;
  left_ = 0;
  at_end_ = true;
  if (const FileHandle* file = file_of(bytes_)) {
    while (result.copied < bytes) {
      long copied = copy_in_system(*file, result.copied, to, bytes - result.copied);
      // The file ended early: the caller finds it changed.
      if (copied == 0) return result;
      // Refused or failed: the ordinary way tells which, and from where.
      if (copied < 0) break;
      result.copied += static_cast<std::uint64_t>(copied);
    }
  }
  if (result.copied == bytes) return result;
  MemoryBytes* memory = std::get_if<MemoryBytes>(&bytes_);
  bool placed = memory != nullptr ? (memory->position = result.copied, true)
                                  : seek_to(*file_of(bytes_), result.copied);
  if (!placed || !has_block()) {
    fail_read();
    return result;
  }
  while (result.copied < bytes) {
    std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(block_size_, bytes - result.copied));
    long got = read_bytes(bytes_, block_.get(), want);
    if (got < 0) fail_read();
    if (got <= 0) break;
    if (!write_all(to, block_.get(), static_cast<std::size_t>(got))) {
      result.write_failed = true;
      break;
    }
    result.copied += static_cast<std::uint64_t>(got);
  }
  return result;
}

bool HelpSource::next_piece(std::string_view& piece) {
  return take_from_block(piece) || gather_piece(piece);
}

// Takes the next piece where it stands in the block, without copying it,
// when the block holds all of it: every piece but one per block. A CR LF
// pair is read as its LF here, by turning the CR into the piece's LF.
bool HelpSource::take_from_block(std::string_view& piece) {
  if (left_ == 0) return false;
  char* from = block_.get() + next_;
  std::size_t at;
  if (left_ >= kWindow) {
    at = find_line_feed_in_window(from);
  } else {
    const void* line_feed = std::memchr(from, kLineFeed, left_);
    // A piece without a line feed that reaches the end of the block runs on
    // into the next one.
    if (line_feed == nullptr) return false;
    at = static_cast<std::size_t>(static_cast<const char*>(line_feed) - from);
  }
  std::size_t length;
  std::size_t used;
  if (at > 0 && at < kWindow && from[at - 1] == kCarriageReturn) {
    from[at - 1] = kLineFeed;
    length = at;
    used = at + 1;
  } else {
    length = used = std::min(at + 1, kPieceMax);
  }
  if (from[length - 1] == kLineFeed) ++line_feeds_;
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
    // No block ends with the CR of a pair: see settle_block.
    if (c == kCarriageReturn && left_ > 0 && block_[next_] == kLineFeed) continue;
    gathered_[taken++] = c;
    if (c == kLineFeed) {
      ++line_feeds_;
      break;
    }
  }
  if (taken == 0) return false;
  piece = std::string_view(gathered_.data(), taken);
  return true;
}

// The block is taken at the first read. Without memory for it the file is
// read a byte at a time, into the smallest block there is.
bool HelpSource::has_block() {
  if (block_) return true;
  block_.reset(new (std::nothrow) char[block_size_ + 1]);
  if (!block_) {
    block_size_ = 1;
    block_.reset(new (std::nothrow) char[2]);
  }
  return block_ != nullptr;
}

// Fills the block with the next bytes of text. False when there are none: at
// the end of the text (at_end_ set) or when the file could not be read
// (read_failed_ set; the next call asks the file again).
bool HelpSource::read_block() {
  for (;;) {
    if (at_end_) return false;
    if (ctrl_z_seen_) {
      at_end_ = true;
      return false;
    }
    if (!has_block()) {
      fail_read();
      return false;
    }
    std::size_t held_back = cr_held_back_ ? 1 : 0;
    block_[0] = kCarriageReturn;
    long received = read_bytes(bytes_, block_.get() + held_back, block_size_);
    if (received < 0) {
      fail_read();
      return false;
    }
    cr_held_back_ = false;
    settle_block(held_back + static_cast<std::size_t>(received), held_back);
    if (left_ > 0) return true;
    // Else the block was a lone CR, now held back, unless the text is over.
    if (received == 0 || ctrl_z_seen_) {
      at_end_ = true;
      return false;
    }
  }
}

void HelpSource::fail_read() {
  read_failed_ = true;
  read_error_ = errno != 0 ? errno : EIO;
}

// Drops everything from the first Ctrl-Z on, learns what the text holds, and
// holds back a CR that ends the block while more may follow: the next block
// then tells whether it is the CR of a pair, so no pair straddles two
// blocks. The pairs inside the block are left for the piece scan, which
// meets each of them anyway: no byte of the block is moved.
void HelpSource::settle_block(std::size_t size, std::size_t held_back) {
  char* block = block_.get();
  bool file_ended = size == held_back;
  // Every line feed before this block has been taken: a block is read only
  // when the last one is used up.
  auto line_at = [&](const char* at) {
    return line_feeds_ +
           static_cast<std::int64_t>(
               std::count(static_cast<const char*>(block), at, kLineFeed)) +
           1;
  };
  // One look at every byte finds what the text holds.
  BlockFindings found = scan_block(block, size);
  if (found.text_end < size) {
    size = found.text_end;
    ctrl_z_seen_ = true;
    facts_.ctrl_z = true;
    facts_.ctrl_z_line = line_at(block + size);
  }
  facts_.bytes += size - std::min(size, held_back);
  block_has_nul_ = found.first_nul < size;
  block_has_tilde_ = found.tilde;
  if (block_has_nul_ && !facts_.holds_nul) {
    facts_.first_nul_line = line_at(block + found.first_nul);
  }
  facts_.holds_nul = facts_.holds_nul || block_has_nul_;
  facts_.bare_line_feed = facts_.bare_line_feed || found.bare_line_feed;
  if (size > 0 && block[size - 1] == kCarriageReturn && !file_ended && !ctrl_z_seen_) {
    cr_held_back_ = true;
    --size;
  }
  if (watcher_ != nullptr) watcher_->take(block, size, found);
  next_ = 0;
  left_ = size;
}

}  // namespace quendral
