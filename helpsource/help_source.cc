#include "helpsource/help_source.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/byte_mask.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quendral {

namespace {

// The search window of a piece: its longest length and one byte more, since
// a CR LF pair whose LF is that byte still ends the piece with a line feed.
constexpr std::size_t kWindow = kPieceMax + 1;

// Where the first line feed stands among the kWindow bytes at `from`, or
// kWindow when there is none. Pieces end at random distances, so a search
// that stops at the line feed mispredicts its exit on nearly every piece:
// with SSE2 the whole window is compared at once, with no early exit.
std::size_t find_line_feed_in_window(const char* from) {
#if defined(__SSE2__)
  static_assert(kWindow == std::size_t{5} * 16, "the window is five 16-byte lanes");
  const __m128i line_feeds = _mm_set1_epi8(kLineFeed);
  auto lane = [&](std::size_t index) -> std::uint64_t {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * index));
    return static_cast<std::uint16_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feeds)));
  };
  std::uint64_t low = lane(0) | lane(1) << 16 | lane(2) << 32 | lane(3) << 48;
  if (low != 0) return static_cast<std::size_t>(std::countr_zero(low));
  std::uint64_t high = lane(4);
  return high != 0 ? 64 + static_cast<std::size_t>(std::countr_zero(high)) : kWindow;
#else
  const void* line_feed = std::memchr(from, kLineFeed, kWindow);
  return line_feed ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - from)
                   : kWindow;
#endif
}

// A bulk scan over a block's bytes as read, CR LF pairs still in them. Within
// one physical line these are the text bytes, since only the CR of a closing
// CR LF is dropped: so an offset in the line counts text bytes, and a piece
// starts at every kPieceMax of them.
struct LineScan {
  // Start of the line still open: where the scan began (always a piece
  // start) or just behind the last line feed scanned.
  const char* line_start;
  // Pieces of the lines ended so far.
  std::int64_t pieces = 0;
};

// Pieces of the line from `start` up to and with its line feed.
std::int64_t pieces_of_line(const char* start, const char* line_feed) {
  auto length = static_cast<std::size_t>(line_feed - start) + 1;
  if (length <= kPieceMax) return 1;
  // A long line: the CR of its closing CR LF is no text byte.
  if (line_feed[-1] == kCarriageReturn) --length;
  return static_cast<std::int64_t>((length + kPieceMax - 1) / kPieceMax);
}

// `scan` with the lines that end within [from, to) added. Taken and given by
// value, so that its fields stay in registers through the loop.
LineScan scan_lines(const char* from, const char* to, LineScan scan) {
  // Two line feeds within one mask stand less than a piece apart: only the
  // first line feed of a mask can end a line of more than one piece, so a
  // mask costs one length test, not one per line.
  static_assert(kMaskBytes <= kPieceMax);
  for (; static_cast<std::size_t>(to - from) >= kMaskBytes; from += kMaskBytes) {
    std::uint64_t line_feeds = byte_mask(from, kLineFeed);
    if (line_feeds == 0) continue;
    scan.pieces += pieces_of_line(scan.line_start, from + std::countr_zero(line_feeds)) +
                   count_bits(line_feeds) - 1;
    scan.line_start = from + (kMaskBytes - std::countl_zero(line_feeds));
  }
  while (const void* found = std::memchr(from, kLineFeed, to - from)) {
    const auto* line_feed = static_cast<const char*>(found);
    scan.pieces += pieces_of_line(scan.line_start, line_feed);
    scan.line_start = from = line_feed + 1;
  }
  return scan;
}

// The whole pieces of the open line that lie before `at`.
std::size_t whole_pieces_before(const char* at, const LineScan& scan) {
  return static_cast<std::size_t>(at - scan.line_start) / kPieceMax;
}

}  // namespace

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

std::int64_t HelpSource::skip_plain_pieces() {
  if (left_ == 0) return 0;
  const char* from = block_.get() + next_;
  const char* end = from + left_;
  LineScan scan{from};
  const char* stop = end;
  const char* scanned = from;
  // Tildes are rare in help text: look for them alone, and work out the
  // lines only up to each one found.
  for (const char* search = from; stop == end;) {
    const void* found =
        std::memchr(search, kTilde, static_cast<std::size_t>(end - search));
    if (found == nullptr) break;
    const auto* tilde = static_cast<const char*>(found);
    scan = scan_lines(scanned, tilde, scan);
    scanned = tilde;
    // A tilde opens a piece when whole pieces of its line stand before it.
    if (static_cast<std::size_t>(tilde - scan.line_start) % kPieceMax == 0) stop = tilde;
    search = tilde + 1;
  }
  if (stop == end) scan = scan_lines(scanned, end, scan);
  // Before a label line the open line holds whole pieces only; at the end of
  // the block its last piece may run on into the next block, and stays.
  std::size_t open_pieces = whole_pieces_before(stop, scan);
  auto passed =
      static_cast<std::size_t>(scan.line_start - from) + open_pieces * kPieceMax;
  next_ += passed;
  left_ -= passed;
  return scan.pieces + static_cast<std::int64_t>(open_pieces);
}

bool HelpSource::read_text_run(std::string_view& run) {
  // A NUL ends a piece's text early: such a block goes piece by piece.
  if (left_ == 0 || block_has_nul_) return false;
  std::string_view rest(block_.get() + next_, left_);
  // The run is whole pieces: those of the lines ended in the block, and
  // those of the open line but for its last piece, which may run on into
  // the next block. A CR LF pair never stands across a piece's end.
  std::size_t last_line_feed = rest.rfind(kLineFeed);
  std::size_t open_line =
      last_line_feed == std::string_view::npos ? 0 : last_line_feed + 1;
  std::size_t size = open_line + (left_ - open_line) / kPieceMax * kPieceMax;
  if (size == 0) return false;
  run = rest.substr(0, size);
  next_ += size;
  left_ -= size;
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
