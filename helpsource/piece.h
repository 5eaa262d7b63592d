// The piece rule: where a line piece of the help source ends. Every reader
// of pieces (the source reader, the help file reader, the recovery of a
// source from a help file) cuts them here; bulk_scan counts them faster
// block by block and is tested to agree with this.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "helpsource/limits.h"
#include "platform/dos_text.h"

namespace quendral {

// What the bytes a piece is cut from hold for line ends.
enum class LineEnds {
  // Bytes as read: the CR of a CR LF pair is no text, and the pair ends the
  // piece as its line feed would.
  as_read,
  // Text, every CR LF pair already turned into its line feed.
  as_text,
};

// The bytes a piece's line feed is looked for in, as read: its longest length
// and one byte more, since a CR LF pair whose LF is that byte still ends the
// piece.
inline constexpr std::size_t kWindow = kPieceMax + 1;

// How many bytes may hold a piece's line feed.
constexpr std::size_t piece_reach(LineEnds ends) {
  return ends == LineEnds::as_read ? kWindow : kPieceMax;
}

struct PieceCut {
  std::size_t bytes = 0;   // what the piece takes, the CR of its pair too
  std::size_t length = 0;  // its text: the bytes less that CR
  bool line_ends = false;  // it ends with a line feed (or a pair)
};

// The piece at `from` when the first line feed among the bytes it can take
// (kWindow of them as read, kPieceMax as text; all of them there) stands at
// `line_feed`, or `line_feed` is that number or more for none: up to and
// with the line feed, else kPieceMax bytes.
// Inline: the source reader cuts nearly every piece with it.
inline PieceCut piece_at(const char* from, std::size_t line_feed, LineEnds ends) {
  if (line_feed < piece_reach(ends)) {
    bool pair = ends == LineEnds::as_read && line_feed > 0 &&
                from[line_feed - 1] == kCarriageReturn;
    // A line feed right after a full piece starts the next piece, unless
    // the CR of its pair is the full piece's last byte.
    if (line_feed < kPieceMax || pair) {
      return {line_feed + 1, pair ? line_feed : line_feed + 1, true};
    }
  }
  return {kPieceMax, kPieceMax, false};
}

// The piece at the start of `bytes`, or nothing when they are empty or end
// before they tell where it ends and `text_ends` is false: more bytes may
// then belong to it. With `text_ends` the piece ends at the end of the bytes
// at the latest.
std::optional<PieceCut> cut_piece(std::string_view bytes, bool text_ends,
                                  LineEnds ends = LineEnds::as_read);

}  // namespace quendral
