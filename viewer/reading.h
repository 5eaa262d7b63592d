// What quendral-view does for a person reading on a terminal: columns that
// line up, long lines wrapped at the terminal's width, a title over a
// block, and the pager that takes more than a screen.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// Columns a terminal gives a tab stop.
inline constexpr std::size_t kTabWidth = 8;
// The pager used when the user names none, where it is found: -R passes
// nothing that needs it today, but keeps colour working for a user's own
// LESS settings, as git and man use it.
inline constexpr std::string_view kDefaultPager = "less -R";
inline constexpr std::string_view kDefaultPagerProgram = "less";

// Whether the bytes are valid UTF-8 (overlong forms, surrogates and code
// points above U+10FFFF are not).
bool is_utf8(std::string_view text);

// The columns a terminal takes to show `text` from column 0: one per
// character of valid UTF-8 text, else one per byte; a tab to the next stop.
std::size_t columns_of(std::string_view text);

// `line` cut into lines of at most `width` columns, at blanks where it has
// them (the blanks at a cut are dropped); a word longer than a line is cut
// where the line ends, between characters. A line that fits is returned as
// it is, and so is every line when `width` is 0.
std::vector<std::string> wrapped(std::string_view line, std::size_t width);

// `text` followed by blanks up to `width` columns, or before them (`right`).
std::string padded(std::string_view text, std::size_t width, bool right);

// The title over a shown block: its name, and a rule under it as wide.
std::string title_lines(std::string_view shown_name);

// The pager command: QUENDRAL_PAGER, else PAGER, whichever is set first (a
// value that is empty or `cat` means none, as for git), else kDefaultPager
// when that program is found. Nothing means no pager.
std::optional<std::string> pager_command(const char* quendral_pager, const char* pager,
                                         bool default_found);

}  // namespace quendral
