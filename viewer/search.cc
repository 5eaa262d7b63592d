#include "viewer/search.h"

#include <algorithm>

namespace quendral {

namespace {

namespace api = quendral::reader;

char folded(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool same_but_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return folded(x) == folded(y); });
}

bool holds_text(std::string_view line, std::string_view text, bool match_case) {
  if (match_case) return line.find(text) != std::string_view::npos;
  return std::search(line.begin(), line.end(), text.begin(), text.end(),
                     [](char a, char b) { return folded(a) == folded(b); }) !=
             line.end() ||
         text.empty();
}

api::Error search_blocks(const api::HelpFile& help, std::string_view text,
                         bool match_case, unsigned flags,
                         const std::function<void(const SearchHit&)>& hit) {
  for (const api::Block& block : help.blocks()) {
    // A block's lines are lines of the file one after the other: its first
    // line's number, counted on.
    std::int64_t line = help.editor_line(block.start);
    if (line < 0) line = block.start;
    // Looked for in the raw line, shown as the terminal may show it.
    std::string raw;
    api::Error error = help.read_lines(block, [&](std::string_view found) {
      if (holds_text(found, text, match_case)) {
        if (flags == 0) {
          hit({line, block.name, found});
        } else {
          raw = api::shown(found);
          hit({line, block.name, raw});
        }
      }
      ++line;
    });
    if (error) return error;
  }
  return {};
}

}  // namespace quendral
