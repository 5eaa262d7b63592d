// Label lines and their names.
#pragma once

#include <string_view>

#include "helpsource/help_source.h"

namespace quendral {

// A label name and the NUL byte behind it. A name has at most kPieceMax - 1
// bytes, since the piece it comes from starts with the tilde.
using NameBuffer = std::array<char, kLineBufferSize>;

bool is_label_line(const LineBuffer& line);
// The same test on a piece's text.
bool is_label_line(std::string_view text);

// Writes the first word after the tilde, possibly empty, into `name` and
// returns it. Only for pieces that are label lines.
std::string_view label_name_of(const LineBuffer& line, NameBuffer& name);
std::string_view label_name_of(std::string_view text, NameBuffer& name);
// The same name where it stands in the label line's text, without a copy.
std::string_view label_name_in(std::string_view text);

// White space as the dialogue and the label scan know it: tab, LF, VT, FF,
// CR and space. Bytes 128 to 255 never are.
bool is_white_space(char c);

}  // namespace quendral
