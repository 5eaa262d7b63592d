// The label census: the first pass over the help source.
#pragma once

#include <cstdint>

#include "helpsource/help_source.h"

namespace quendral {

// What the census learns in its one pass: the number of label lines, and
// enough to tell whether every index record's numbers fit the format.
struct LabelCensus {
  std::int64_t labels = 0;
  // Piece position (from 1) of the last label line; 0 when there is none.
  std::int64_t last_label_position = 0;
  // The most body lines that any block has.
  std::int64_t longest_block = 0;
};

// Reads pieces from wherever the source stands to its end.
LabelCensus count_labels(HelpSource& source);

}  // namespace quendral
