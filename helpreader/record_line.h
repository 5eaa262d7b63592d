// One line of a help file's index taken apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quendral {

struct RecordFields {
  std::string_view name;
  std::int64_t start = 0;
  std::int64_t count = 0;
};

// Takes "+ name start count" apart by the blanks between the fields, so a
// long name or a wide number that shifts the columns still reads. `text` is
// the line without its line feed; a CR before it is allowed. Nothing when the
// line cannot be an index record: the tool never writes a name with white
// space, NUL or Ctrl-Z in it, nor one longer than a label name.
std::optional<RecordFields> parse_record_line(std::string_view text);

}  // namespace quendral
