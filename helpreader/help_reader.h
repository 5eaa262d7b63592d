// Reading a help file back: its index records, and the lines of each block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpfile/format.h"
#include "helpreader/result.h"
#include "platform/file.h"

namespace quendral {

// Lines are numbered as the tool numbered them: each index record is one
// line, and the body counts in line pieces.

// A label line's block starts on the line after it, and no start exceeds
// kLineNumberMax.
inline constexpr std::int64_t kLabelLineMax = kLineNumberMax - 1;
// The last block starts by kLineNumberMax and has at most kLineNumberMax
// lines, so a help file with blocks ends by this line. One without blocks is
// its help source and may be of any length.
inline constexpr std::int64_t kBlockLineMax = kLabelLineMax + kLineNumberMax;
// More leading lines than this that look like records cannot all be records.
inline constexpr std::int64_t kIndexRecordsMax = kLineNumberMax;
// Names offered for a name that no block has.
inline constexpr std::size_t kCloseNamesMax = 3;

struct HelpRecord {
  std::string name;
  std::int64_t start = 0;  // line of the block's first body line
  std::int64_t count = 0;  // body lines of the block
  std::int64_t line = 0;   // line of the record itself
  // The body label line on line start - 1, an index into HelpIndex::labels;
  // nothing when that line is outside the body or no label line.
  std::optional<std::size_t> label;
  // Byte for byte as the tool writes a record: columns, blanks and CR LF.
  bool as_written = true;
};

// A label line of the body.
struct BodyLabel {
  std::string name;
  std::int64_t line = 0;
  // Pieces after it, up to the next label line or the end of the file.
  std::int64_t body_lines = 0;
  std::uint64_t offset = 0;  // its first byte in the file
};

// An open help file. Holds the records and label lines, never the body, so it
// grows with the number of blocks alone, which the format bounds.
struct HelpIndex {
  FileHandle file;
  std::vector<HelpRecord> records;
  std::vector<BodyLabel> labels;  // in the order of the body
  std::int64_t last_line = 0;     // the number of lines read
  std::uint64_t body_offset = 0;  // the first byte after the index
  // Lines after the index that would parse as records. The index length
  // tells them from records; their number helps to name a truncated file.
  std::int64_t record_like_body_lines = 0;
  // The first body line, when it is a record byte for byte as the tool
  // writes one: what is left of an index whose last label lines were cut
  // away.
  std::optional<HelpRecord> body_record;
  // False for a file without label lines that goes on past the last line a
  // label line could stand on: the rest is text of no block and is not read.
  bool read_whole = true;
  // Whether the last byte read is a line feed.
  bool ends_with_line_feed = false;
  // The first body line that a line feed without a CR ends, 0 for none: the
  // tool ends every line it writes with CR LF.
  std::int64_t first_bare_line_feed = 0;
  // The first line, up to its line feed or a few bytes more than a record
  // holds, and whether a line feed ends it: to tell a file cut inside its
  // first record from a help source that only looks like one.
  std::string first_line;
  bool first_line_ended = false;
};

// Reads the index and scans the body once, never past kBlockLineMax. The
// index has no end marker: its length is the one number of records k for
// which the lines from k + 1 to the end hold exactly k label lines. The lines
// counted as records must parse as records with numbers the format allows;
// the body may begin with lines that look like records too.
Result<HelpIndex> open_help_index(const std::string& path);
// The same for a file already open, read from its start.
Result<HelpIndex> open_help_index(FileHandle file);

// A name or path as messages and listings show it: control bytes as \xHH
// escapes (shown_text), so that no name can drive the terminal.
std::string shown_name(std::string_view name);
// The same between single quotes.
std::string quoted_name(std::string_view name);

// The first record in index order with exactly these bytes as its name.
const HelpRecord* find_record(const HelpIndex& index, std::string_view name);

// Distinct record names close to `name`, best first, at most kCloseNamesMax:
// the same but for ASCII case, then within an edit distance (case ignored;
// a swap of two neighbouring bytes is one edit)
// of one per three bytes of the name, at most four, nearest first, then
// names that begin with it; ties in index order.
std::vector<std::string_view> close_names(const HelpIndex& index, std::string_view name);

// The line an editor shows for each help file line, from line 1 to
// index.last_line: the file's own lines, counted by their line feeds, where
// the format counts a long line once per piece. Element i is help file line
// i + 1. Lines after a Ctrl-Z in the body are left out. Fails when the body
// cannot be read.
Result<std::vector<std::int64_t>> editor_lines(const HelpIndex& index);

// Why the record does not describe its block, or nothing when it does: its
// start follows a copy of its own label line and its count is that block's.
std::optional<std::string> record_problem(const HelpIndex& index,
                                          const HelpRecord& record);

// The block's lines: the text of each line piece, with its line feed when it
// has one; a piece without one continues on the next. Fails rather than give
// lines of another block.
Result<std::vector<std::string>> read_block(const HelpIndex& index,
                                            const HelpRecord& record);
// The same pieces one at a time, none kept: `take` gets each, and returns
// false to stop the reading there. Fails as read_block does, also after some
// pieces have been taken.
Result<bool> for_each_block_piece(const HelpIndex& index, const HelpRecord& record,
                                  const std::function<bool(std::string_view)>& take);

}  // namespace quendral
