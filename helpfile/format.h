// The help file format: what the tool writes and the help reader takes apart.
// Every width, mark and limit of an index record is here and nowhere else.
//
// Words used throughout:
//   piece       a line of the help source, or kPieceMax bytes of a longer one
//               (helpsource/piece.h cuts them); a help file counts lines in
//               pieces.
//   label line  a piece whose first byte is a tilde: `~name` starts a block.
//   block       a label line's name and the pieces after it, up to the next
//               label line or the end of the text.
//   body        everything of a help file after its index: the help source
//               as read, every line feed as CR LF.
//   census      the first read of the source: it counts the pieces and label
//               lines, so that the index can be written before the body.
//   hold        the help file writer's holding area, where bytes gather
//               before they go to the file a full area at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "helpsource/limits.h"

namespace quendral {

// An index record line: "+ name  start  count", the name left-justified in
// its column, the numbers right-justified in theirs.
inline constexpr char kRecordMark = '+';
inline constexpr char kRecordBlank = ' ';
// A longer name is written whole and widens the record.
inline constexpr std::size_t kRecordNameWidth = 25;
// A wider number is written whole and widens the record.
inline constexpr std::size_t kRecordNumberWidth = 5;
// Blanks between the name column and start, and between start and count.
inline constexpr std::size_t kRecordGap = 2;
// Line numbers, starts and counts are 16-bit signed numbers in the format.
inline constexpr std::int64_t kLineNumberMax = 32767;
// A record names a label, and a label name fills a piece but for its tilde.
inline constexpr std::size_t kRecordNameMax = kPieceMax - 1;

// One block of the help source as the index describes it.
struct IndexRecord {
  std::string_view name;
  std::int64_t start = 0;  // help file line of the block's first body line
  std::int64_t count = 0;  // body lines of the block
};

// The index takes the first `label_count` lines, and the body counts one line
// per piece of the help source: so a block's text starts on the line after
// the copy of its label line.
inline std::int64_t block_start(std::int64_t label_position, std::int64_t label_count) {
  return label_position + label_count + 1;
}

// Whether a start or a count can stand in a help file.
inline bool fits_line_number(std::int64_t value) {
  return value >= 0 && value <= kLineNumberMax;
}

// Room for a record's text but for its name: the lead, the name column's
// padding, the gaps, two numbers of any 64-bit value and the line feed.
inline constexpr std::size_t kRecordTailMax =
    2 + kRecordNameWidth + 2 * (kRecordGap + 20) + 1;

// The record's text, ending with a line feed, into `out`, which has room for
// the name's bytes and kRecordTailMax more. Returns the end of what it wrote.
char* format_record(const IndexRecord& record, char* out);

// Takes "+ name start count" apart by the blanks between the fields, so a long
// name or a wide number that shifts the columns still reads. `line` is
// without its line feed; a CR before it is allowed. Nothing when the line
// cannot be an index record: the tool never writes a name with white space,
// NUL or Ctrl-Z in it, nor one longer than a label name, nor a number with
// anything but digits.
std::optional<IndexRecord> parse_record_line(std::string_view line);

// For telling a help file cut inside its index from a help source that only
// looks like one: true when `line` (without its line feed, with its CR) is a
// record byte for byte as the tool writes it, numbers within kLineNumberMax.
bool is_record_as_written(std::string_view line);
// True when `text` could be the start of such a record line, CR LF included.
bool begins_record_as_written(std::string_view text);

}  // namespace quendral
