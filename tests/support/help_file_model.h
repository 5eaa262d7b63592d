// The help file a help source must give, worked out a byte at a time from the
// rules alone: nothing here calls the tool's code, so a fault there cannot
// hide in both. The unit tests and the fuzzer compare every build with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quendral::testing {

struct ModelPiece {
  std::string bytes;  // as read_piece copies them, NUL bytes included
  // Cut short by the end of the text (no line feed, under 79 bytes): the
  // reader knows it is at the end as soon as it hands this piece out.
  bool ends_input = false;
};

struct ModelRecord {
  std::string name;
  std::int64_t start = 0;
  std::int64_t count = 0;
};

struct HelpFileModel {
  std::vector<ModelPiece> pieces;
  // One per label line, in source order, whether or not it fits.
  std::vector<ModelRecord> records;
  // Every start and count within the help file's 16-bit line numbers.
  bool fits = true;
  // What the census learns of the text (its TextFacts).
  std::uint64_t text_bytes = 0;  // bytes before the first Ctrl-Z
  bool holds_nul = false;
  bool bare_line_feed = false;  // a line feed with no CR before it
  bool ctrl_z = false;
  std::string index;  // the records, CR LF ended
  std::string body;   // each piece's text, line feeds as CR LF

  std::string help_file() const { return index + body; }
  // Whether the body is the text's bytes unchanged: no NUL cuts a piece
  // short and every line end is a CR LF already.
  bool body_is_text() const { return !holds_nul && !bare_line_feed; }
  std::int64_t labels() const { return static_cast<std::int64_t>(records.size()); }
};

HelpFileModel model_help_file(std::string_view source);

// The text as the tool reads it: up to the first Ctrl-Z, each CR LF as LF.
std::string text_of(std::string_view source);

// `text` with every line feed preceded by a carriage return, as the help file
// and the console write it.
std::string with_crlf(std::string_view text);

// One index record, CR LF included, formatted the printf way.
std::string index_record(std::string_view name, std::int64_t start, std::int64_t count);

}  // namespace quendral::testing
