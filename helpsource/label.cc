/*
 * Recognises label lines by their leading tilde and takes the first word after it, as a view into
 * the piece's text or copied with a NUL behind it.
 */
#include "helpsource/label.h"

#include <algorithm>
#include <cstring>

namespace quendral {

bool is_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_label_line(const LineBuffer& line) { return line[0] == kTilde; }

// A piece whose first byte is NUL has empty text and is no label line.
bool is_label_line(std::string_view text) { return !text.empty() && text[0] == kTilde; }

std::string_view label_name_of(const LineBuffer& line, NameBuffer& name) {
  return label_name_of(piece_text(line), name);
}

std::string_view label_name_of(std::string_view text, NameBuffer& name) {
  std::string_view found = label_name_in(text);
  std::copy(found.begin(), found.end(), name.begin());
  name[found.size()] = '\0';
  return std::string_view(name.data(), found.size());
}

std::string_view label_name_in(std::string_view text) {
  // Drops the tilde, so the text must hold at least that byte.
  text.remove_prefix(1);
  auto first = std::find_if_not(text.begin(), text.end(), is_white_space);
  auto last = std::find_if(first, text.end(), is_white_space);
  // For "~ intro more" the word spans "intro"; text that is all white space after the tilde gives
  // an empty name.
  return text.substr(static_cast<std::size_t>(first - text.begin()),
                     static_cast<std::size_t>(last - first));
}

}  // namespace quendral
