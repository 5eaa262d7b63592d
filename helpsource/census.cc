/*
 * Counts label lines in one pass, skipping runs of plain pieces in bulk and reading only the
 * pieces that may be labels. Positions count pieces from 1. Lines before the first label belong to
 * no block, and each label starts a new block count.
 */
#include "helpsource/census.h"

#include <algorithm>

#include "helpsource/label.h"

namespace quendral {

LabelCensus count_labels(HelpSource& source) {
  LabelCensus census;
  std::string_view text;
  std::int64_t position = 0;
  std::int64_t block_lines = 0;
  for (;;) {
    // Only label lines need a look of their own.
    std::int64_t plain = source.skip_plain_pieces();
    position += plain;
    if (census.labels > 0) {
      block_lines += plain;
      census.longest_block = std::max(census.longest_block, block_lines);
    }
    if (!source.read_piece_text(text)) break;
    ++position;
    if (is_label_line(text)) {
      ++census.labels;
      census.last_label_position = position;
      block_lines = 0;
    } else if (census.labels > 0) {
      ++block_lines;
      census.longest_block = std::max(census.longest_block, block_lines);
    }
  }
  return census;
}

}  // namespace quendral
