/*
 * Cuts the piece at the front of the bytes, or waits for more when they cannot yet tell where it
 * ends.
 */
#include "helpsource/piece.h"

#include <algorithm>

namespace quendral {

std::optional<PieceCut> cut_piece(std::string_view bytes, bool text_ends, LineEnds ends) {
  const std::size_t reach = piece_reach(ends);
  std::size_t line_feed = bytes.substr(0, reach).find(kLineFeed);
  if (line_feed != std::string_view::npos) return piece_at(bytes.data(), line_feed, ends);
  if (bytes.size() >= reach) return piece_at(bytes.data(), reach, ends);
  if (bytes.empty() || !text_ends) return std::nullopt;
  // At the text's end the leftover bytes, capped at kPieceMax, form a last piece with no line end.
  std::size_t size = std::min(bytes.size(), kPieceMax);
  return PieceCut{size, size, false};
}

}  // namespace quendral
