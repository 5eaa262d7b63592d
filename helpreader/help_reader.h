// Reading a help file back: its index records, and the lines of each block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpreader/result.h"
#include "platform/file.h"

namespace quendral {

// Lines are numbered as the tool numbered them: each index record is one
// line, and the body counts in line pieces.

struct HelpRecord {
  std::string name;
  std::int64_t start = 0;  // line of the block's first body line
  std::int64_t count = 0;  // body lines of the block
  std::int64_t line = 0;   // line of the record itself
  // The body label line on line start - 1, an index into HelpIndex::labels;
  // nothing when that line is outside the body or no label line.
  std::optional<std::size_t> label;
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
// grows with the number of blocks alone.
struct HelpIndex {
  FileHandle file;
  std::vector<HelpRecord> records;
  std::vector<BodyLabel> labels;  // in the order of the body
  std::int64_t last_line = 0;     // the number of lines in the file
  // Lines after the index that would parse as records. The index length
  // tells them from records; their number helps to name a truncated file.
  std::int64_t record_like_body_lines = 0;
};

// Reads the index and scans the body once. The index has no end marker: its
// length is the one number of records k for which the lines from k + 1 to
// the end hold exactly k label lines. The lines counted as records must parse
// as records; the body may begin with lines that look like records too.
Result<HelpIndex> open_help_index(const std::string& path);

// A name as messages show it, between single quotes.
std::string quoted_name(std::string_view name);

// The first record in index order with exactly these bytes as its name.
const HelpRecord* find_record(const HelpIndex& index, std::string_view name);

// Why the record does not describe its block, or nothing when it does: its
// start follows a copy of its own label line and its count is that block's.
std::optional<std::string> record_problem(const HelpIndex& index,
                                          const HelpRecord& record);

// The block's lines: the text of each line piece, with its line feed when it
// has one; a piece without one continues on the next. Fails rather than give
// lines of another block.
Result<std::vector<std::string>> read_block(const HelpIndex& index,
                                            const HelpRecord& record);

}  // namespace quendral
