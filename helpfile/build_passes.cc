#include "helpfile/build_passes.h"

#include "helpsource/label.h"

namespace quendral {

void write_index(HelpSource& source, std::int64_t label_count, HelpFile& help) {
  std::string_view text;
  NameBuffer name;
  IndexRecord open_block;
  bool block_open = false;
  std::int64_t position = 0;
  for (;;) {
    // Only label lines need a look of their own.
    std::int64_t plain = source.skip_plain_pieces();
    position += plain;
    if (block_open) open_block.count += plain;
    if (!source.read_piece_text(text)) break;
    ++position;
    if (is_label_line(text)) {
      if (block_open) write_record(help, open_block);
      // The record keeps a view of `name`, so the old record is written first.
      open_block = {label_name_of(text, name), position + label_count + 1, 0};
      block_open = true;
    } else if (block_open) {
      ++open_block.count;
    }
  }
  if (block_open) write_record(help, open_block);
}

void write_body(HelpSource& source, HelpFile& help) {
  std::string_view text;
  for (;;) {
    // Most of each block goes over as one run; what is left is read piece
    // by piece.
    if (source.read_text_run(text)) {
      write_text_run(help, text);
    } else if (source.read_piece_text(text)) {
      write_piece(help, text);
    } else {
      break;
    }
  }
}

bool write_help_file(HelpSource& source, std::int64_t label_count, HelpFile& help,
                     BuildProgress& progress) {
  progress.rewinding();
  source.rewind();
  progress.writing_index();
  write_index(source, label_count, help);
  if (source.read_failed()) return false;
  progress.rewinding();
  source.rewind();
  progress.writing_body();
  write_body(source, help);
  return !source.read_failed();
}

}  // namespace quendral
