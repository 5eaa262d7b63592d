#include "helpfile/census.h"

#include "helpsource/label.h"

namespace quendral {

namespace {

// Nothing kept can be written once the index cannot hold it.
void stop_keeping(Census& census) {
  census.fits = false;
  census.blocks = {};
  census.names = {};
}

// Starts only grow, with the piece position and with the label count: a
// start that does not fit now never will.
void open_block(Census& census, std::string_view name) {
  ++census.labels;
  if (!census.fits) return;
  if (!fits_line_number(block_start(census.pieces, census.labels))) {
    stop_keeping(census);
    return;
  }
  census.blocks.push_back({census.names.size(), name.size(), census.pieces, 0});
  census.names += name;
}

void add_body_lines(Census& census, std::int64_t lines) {
  if (census.blocks.empty()) return;
  std::int64_t& count = census.blocks.back().count;
  count += lines;
  if (!fits_line_number(count)) stop_keeping(census);
}

}  // namespace

Census count_labels(HelpSource& source) {
  Census census;
  std::string_view text;
  NameBuffer name;
  for (;;) {
    // Only label lines need a look of their own.
    std::int64_t plain = source.skip_plain_pieces();
    census.pieces += plain;
    add_body_lines(census, plain);
    if (!source.read_piece_text(text)) break;
    ++census.pieces;
    if (is_label_line(text)) {
      open_block(census, label_name_of(text, name));
    } else {
      add_body_lines(census, 1);
    }
  }
  // The last block has the largest start, now that all labels are counted.
  if (census.fits && !census.blocks.empty() &&
      !fits_line_number(record_of(census, census.blocks.back()).start)) {
    stop_keeping(census);
  }
  census.text = source.facts();
  return census;
}

IndexRecord record_of(const Census& census, const KeptBlock& block) {
  return {std::string_view(census.names).substr(block.name_at, block.name_size),
          block_start(block.position, census.labels), block.count};
}

}  // namespace quendral
