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
PlainRun plain_pieces(const char* from, const char* end);

// How many of the `size` bytes at `from`, a piece start, make whole pieces
// that end within them: every line ended among them, and the full pieces of
// the line left open.
std::size_t whole_pieces(const char* from, std::size_t size);

// Turns bytes as read into text in place: the CR of each CR LF pair is
// dropped. Returns the text's size.
std::size_t drop_pair_crs(char* from, std::size_t size);

}  // namespace quendral
