// Scans over a block of the help source as read, CR LF pairs still in it:
// what lets a pass handle a block at a time instead of a piece at a time.
// Within one physical line the text and the block agree byte for byte, since
// only the CR of a closing CR LF is dropped; and a block never ends with the
// CR of a pair, which the reader holds back for the next block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "helpsource/limits.h"

namespace quendral {

// The bytes a piece's line feed is looked for in: its longest length and one
// byte more, since a CR LF pair whose LF is that byte still ends the piece.
inline constexpr std::size_t kWindow = kPieceMax + 1;

// Where the first line feed stands among the kWindow bytes at `from`, or
// kWindow when there is none.
std::size_t find_line_feed_in_window(const char* from);

struct PlainRun {
  std::size_t bytes = 0;        // how far the run reaches
  std::int64_t pieces = 0;      // the pieces in it
  std::int64_t line_feeds = 0;  // the lines it ends
};

// The pieces from `from`, a piece start, that are no label lines and that the
// bytes up to `end` hold whole: it stops before a label line and before the
// last piece of the open line, which may run on past `end`.
// `may_hold_tilde` false (the block holds no tilde) spares the search for
// label lines.
PlainRun plain_pieces(const char* from, const char* end, bool may_hold_tilde = true);

// How many of the `size` bytes at `from`, a piece start, make whole pieces
// that end within them: every line ended among them, and the full pieces of
// the line left open.
std::size_t whole_pieces(const char* from, std::size_t size);

// What a block of bytes as read holds that changes how it is read and
// copied, all learned in one look at each byte.
struct BlockFindings {
  // Where the first Ctrl-Z stands, which ends the text; the block's size
  // when it holds none. The rest is about the bytes before it.
  std::size_t text_end = 0;
  // Where the first NUL stands; text_end when there is none.
  std::size_t first_nul = 0;
  // A line feed without a CR before it. The first byte's partner stood in
  // the block before, which never ends with the CR of a pair: so a line feed
  // as the first byte is bare.
  bool bare_line_feed = false;
  // Any tilde: a block without one holds no label line, neither after a
  // line end nor where a long line's piece begins.
  bool tilde = false;
};

// The scan as the build uses it: the AVX2 form where the processor has it,
// else the SSE2 form; the plain form where QUENDRAL_SCALAR_SCAN says so or
// the compiler has no SSE2.
BlockFindings scan_block(const char* from, std::size_t size);
// Each form by itself, so that tests can prove them alike. The SSE2 form is
// the plain form where SSE2 is not compiled in.
BlockFindings scan_block_plain(const char* from, std::size_t size);
BlockFindings scan_block_sse2(const char* from, std::size_t size);
// Whether this processor runs the AVX2 form; the next is the plain form
// where it does not.
bool can_scan_avx2();
BlockFindings scan_block_avx2_or_plain(const char* from, std::size_t size);

// Turns bytes as read into text in place: the CR of each CR LF pair is
// dropped. Returns the text's size.
std::size_t drop_pair_crs(char* from, std::size_t size);

}  // namespace quendral
