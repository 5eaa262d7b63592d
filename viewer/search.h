// Searching the text of a help file's blocks, as grep searches files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "quendral/reader.hpp"

namespace quendral {

struct SearchHit {
  std::int64_t line = 0;  // the line an editor shows
  std::string_view block;
  std::string_view text;
};

// Whether a and b are the same but for the case of ASCII letters.
bool same_but_case(std::string_view a, std::string_view b);

// Whether `line` holds `text`; ASCII letters match in either case unless
// `match_case`. Every line holds the empty text.
bool holds_text(std::string_view line, std::string_view text, bool match_case);

// Each line of each block that holds `text`, in index order, to `hit`.
// `flags` go to the reading of the lines (QUENDRAL_ESCAPE_CONTROLS for a
// terminal); the text is looked for in the lines as they are in the file.
reader::Error search_blocks(const reader::HelpFile& help, std::string_view text,
                            bool match_case, unsigned flags,
                            const std::function<void(const SearchHit&)>& hit);

}  // namespace quendral
