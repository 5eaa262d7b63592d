#include "helpsource/bulk_scan.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <string_view>

#include "platform/byte_mask.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quendral {

namespace {

// The plain scan of the bytes from `at` to `end`, adding to what `found`
// holds of those before: no Ctrl-Z among them, so text_end is still the
// block's size, and first_nul is that size while no NUL has been found.
BlockFindings scan_bytes(const char* from, std::size_t at, std::size_t end,
                         BlockFindings found) {
  const std::size_t none = found.text_end;
  for (; at < end; ++at) {
    char c = from[at];
    if (c == kCtrlZ) {
      found.text_end = at;
      break;
    }
    if (c == '\0' && found.first_nul == none) found.first_nul = at;
    found.bare_line_feed =
        found.bare_line_feed ||
        (c == kLineFeed && (at == 0 || from[at - 1] != kCarriageReturn));
    found.tilde = found.tilde || c == kTilde;
  }
  found.first_nul = std::min(found.first_nul, found.text_end);
  return found;
}

// A scan over the lines of a block.
struct LineScan {
  // Start of the line still open: where the scan began (always a piece
  // start) or just behind the last line feed scanned.
  const char* line_start;
  // Pieces of the lines ended so far, and their number.
  std::int64_t pieces = 0;
  std::int64_t lines = 0;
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
    int lines = count_bits(line_feeds);
    scan.pieces +=
        pieces_of_line(scan.line_start, from + std::countr_zero(line_feeds)) + lines - 1;
    scan.lines += lines;
    scan.line_start = from + (kMaskBytes - std::countl_zero(line_feeds));
  }
  while (const void* found = std::memchr(from, kLineFeed, to - from)) {
    const auto* line_feed = static_cast<const char*>(found);
    scan.pieces += pieces_of_line(scan.line_start, line_feed);
    ++scan.lines;
    scan.line_start = from = line_feed + 1;
  }
  return scan;
}

// The whole pieces of the open line that lie before `at`.
std::size_t whole_pieces_before(const char* at, const LineScan& scan) {
  return static_cast<std::size_t>(at - scan.line_start) / kPieceMax;
}

}  // namespace

BlockFindings scan_block_plain(const char* from, std::size_t size) {
  return scan_bytes(from, 0, size, {size, size, false, false});
}

BlockFindings scan_block_sse2(const char* from, std::size_t size) {
  BlockFindings found{size, size, false, false};
#if defined(__SSE2__)
  // The first byte by itself: its CR partner stood before the block.
  found = scan_bytes(from, 0, std::min<std::size_t>(size, 1), found);
  if (found.text_end < size) return found;
  // One load per 16 bytes answers all four questions. Ctrl-Z and NUL are
  // rare, so the branch on them is about never taken; the other two gather
  // in registers until the end.
  const __m128i line_feed = _mm_set1_epi8(kLineFeed);
  const __m128i carriage_return = _mm_set1_epi8(kCarriageReturn);
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  const __m128i tilde = _mm_set1_epi8(kTilde);
  const __m128i zero = _mm_setzero_si128();
  __m128i bare = zero;
  __m128i tildes = zero;
  std::size_t at = 1;
  for (; at + kLaneBytes <= size; at += kLaneBytes) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at - 1));
    __m128i ends = _mm_cmpeq_epi8(bytes, ctrl_z);
    int stops = _mm_movemask_epi8(_mm_or_si128(ends, _mm_cmpeq_epi8(bytes, zero)));
    if (stops != 0) {
      // The lane with a Ctrl-Z goes to the plain scan, which counts only
      // what stands before it.
      if (_mm_movemask_epi8(ends) != 0) break;
      if (found.first_nul == size)
        found.first_nul = at + std::countr_zero(static_cast<unsigned>(stops));
    }
    bare = _mm_or_si128(bare, _mm_andnot_si128(_mm_cmpeq_epi8(before, carriage_return),
                                               _mm_cmpeq_epi8(bytes, line_feed)));
    tildes = _mm_or_si128(tildes, _mm_cmpeq_epi8(bytes, tilde));
  }
  found.bare_line_feed = found.bare_line_feed || _mm_movemask_epi8(bare) != 0;
  found.tilde = found.tilde || _mm_movemask_epi8(tildes) != 0;
  return scan_bytes(from, at, size, found);
#else
  return scan_bytes(from, 0, size, found);
#endif
}

#if defined(__x86_64__) || defined(__i386__)
#define QUENDRAL_AVX2_FORM 1
// The SSE2 form 32 bytes a step, for processors that have AVX2.
__attribute__((target("avx2"))) BlockFindings scan_block_avx2(const char* from,
                                                              std::size_t size) {
  constexpr std::size_t kStep = 32;
  BlockFindings found{size, size, false, false};
  // The first byte by itself: its CR partner stood before the block.
  found = scan_bytes(from, 0, std::min<std::size_t>(size, 1), found);
  if (found.text_end < size) return found;
  const __m256i line_feed = _mm256_set1_epi8(kLineFeed);
  const __m256i carriage_return = _mm256_set1_epi8(kCarriageReturn);
  const __m256i ctrl_z = _mm256_set1_epi8(kCtrlZ);
  const __m256i tilde = _mm256_set1_epi8(kTilde);
  const __m256i zero = _mm256_setzero_si256();
  __m256i bare = zero;
  __m256i tildes = zero;
  std::size_t at = 1;
  for (; at + kStep <= size; at += kStep) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at));
    __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at - 1));
    __m256i ends = _mm256_cmpeq_epi8(bytes, ctrl_z);
    auto stops = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(ends, _mm256_cmpeq_epi8(bytes, zero))));
    if (stops != 0) {
      if (_mm256_movemask_epi8(ends) != 0) break;
      if (found.first_nul == size) found.first_nul = at + std::countr_zero(stops);
    }
    bare = _mm256_or_si256(bare,
                           _mm256_andnot_si256(_mm256_cmpeq_epi8(before, carriage_return),
                                               _mm256_cmpeq_epi8(bytes, line_feed)));
    tildes = _mm256_or_si256(tildes, _mm256_cmpeq_epi8(bytes, tilde));
  }
  found.bare_line_feed = found.bare_line_feed || _mm256_movemask_epi8(bare) != 0;
  found.tilde = found.tilde || _mm256_movemask_epi8(tildes) != 0;
  return scan_bytes(from, at, size, found);
}
#endif

bool can_scan_avx2() {
#if defined(QUENDRAL_AVX2_FORM)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

BlockFindings scan_block_avx2_or_plain(const char* from, std::size_t size) {
#if defined(QUENDRAL_AVX2_FORM)
  if (can_scan_avx2()) return scan_block_avx2(from, size);
#endif
  return scan_block_plain(from, size);
}

BlockFindings scan_block(const char* from, std::size_t size) {
#if defined(QUENDRAL_SSE2_SCAN)
  return can_scan_avx2() ? scan_block_avx2_or_plain(from, size)
                         : scan_block_sse2(from, size);
#else
  return scan_block_plain(from, size);
#endif
}

// Pieces end at random distances, so a search that stops at the line feed
// mispredicts its exit on nearly every piece: the whole window is compared
// at once, with no early exit.
std::size_t find_line_feed_in_window(const char* from) {
  static_assert(kWindow == kMaskBytes + kLaneBytes, "the window is a mask and a lane");
  std::uint64_t low = byte_mask(from, kLineFeed);
  if (low != 0) return static_cast<std::size_t>(std::countr_zero(low));
  std::uint64_t high = lane_mask(from + kMaskBytes, kLineFeed);
  return high != 0 ? kMaskBytes + static_cast<std::size_t>(std::countr_zero(high))
                   : kWindow;
}

PlainRun plain_pieces(const char* from, const char* end, bool may_hold_tilde) {
  assert(from <= end);
  LineScan scan{from};
  const char* stop = end;
  const char* scanned = from;
  // Tildes are rare in help text: look for them alone, and work out the
  // lines only up to each one found.
  for (const char* search = from; may_hold_tilde && stop == end;) {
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
  // Before a label line the open line holds whole pieces only; at the end the
  // open line's last piece may run on, and stays.
  std::size_t open_pieces = whole_pieces_before(stop, scan);
  return {static_cast<std::size_t>(scan.line_start - from) + open_pieces * kPieceMax,
          scan.pieces + static_cast<std::int64_t>(open_pieces), scan.lines};
}

std::size_t whole_pieces(const char* from, std::size_t size) {
  // Lines ended among the bytes hold their CR LF pairs whole: the reader
  // never leaves a pair's CR at the end of a block.
  std::size_t last_line_feed = std::string_view(from, size).rfind(kLineFeed);
  std::size_t open_line =
      last_line_feed == std::string_view::npos ? 0 : last_line_feed + 1;
  return open_line + (size - open_line) / kPieceMax * kPieceMax;
}

std::size_t drop_pair_crs(char* from, std::size_t size) {
  char* out = from;
  const char* at = from;
  const char* end = from + size;
  while (const void* found = std::memchr(at, kCarriageReturn, end - at)) {
    const auto* carriage_return = static_cast<const char*>(found);
    bool pair = carriage_return + 1 < end && carriage_return[1] == kLineFeed;
    const char* keep_end = pair ? carriage_return : carriage_return + 1;
    if (out != at) std::memmove(out, at, keep_end - at);
    out += keep_end - at;
    at = carriage_return + 1;
  }
  if (out != at) std::memmove(out, at, end - at);
  return static_cast<std::size_t>(out - from) + static_cast<std::size_t>(end - at);
}

}  // namespace quendral
