#include "viewer/reading.h"

#include <algorithm>
#include <cstdint>

namespace quendral {

namespace {

constexpr std::string_view kNoPager = "cat";
constexpr char kRule = '-';

// The length of the UTF-8 character that starts with `lead`, 0 when it
// starts none.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The characters of `text`: whole UTF-8 characters when it is valid UTF-8,
// single bytes otherwise.
std::vector<std::string_view> characters(std::string_view text) {
  bool utf8 = is_utf8(text);
  std::vector<std::string_view> all;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = utf8 ? utf8_length(static_cast<unsigned char>(text[at])) : 1;
    all.push_back(text.substr(at, length));
    at += length;
  }
  return all;
}

std::size_t advance(std::size_t column, std::string_view character) {
  return character == "\t" ? (column / kTabWidth + 1) * kTabWidth : column + 1;
}

bool is_blank(std::string_view character) {
  return character == " " || character == "\t";
}

}  // namespace

bool is_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = utf8_length(lead);
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    }
    if (length > 2) {
      auto second = static_cast<unsigned char>(text[at + 1]);
      // Overlong forms, surrogates, and beyond U+10FFFF.
      if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
          (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return false;
      }
    }
    at += length;
  }
  return true;
}

std::size_t columns_of(std::string_view text) {
  std::size_t column = 0;
  for (std::string_view character : characters(text)) column = advance(column, character);
  return column;
}

std::vector<std::string> wrapped(std::string_view line, std::size_t width) {
  if (width == 0 || columns_of(line) <= width) return {std::string(line)};
  std::vector<std::string_view> all = characters(line);
  std::vector<std::string> lines;
  std::size_t begin = 0;  // the first character of the line being made
  while (begin < all.size()) {
    // As many characters as fit, and the last blank among them.
    std::size_t column = 0;
    std::size_t end = begin;
    std::optional<std::size_t> last_blank;
    while (end < all.size() && advance(column, all[end]) <= width) {
      column = advance(column, all[end]);
      if (is_blank(all[end]) && end > begin) last_blank = end;
      ++end;
    }
    if (end == all.size()) {
      last_blank.reset();
    } else if (is_blank(all[end])) {
      last_blank = end;  // the cut falls on a blank: the words before all fit
    } else if (end == begin) {
      ++end;  // not even one character fits: it takes a line of its own
    }
    std::size_t cut = last_blank ? *last_blank : end;
    std::size_t kept = cut;
    while (kept > begin && is_blank(all[kept - 1])) --kept;
    std::string made;
    for (std::size_t i = begin; i < kept; ++i) made += all[i];
    lines.push_back(std::move(made));
    begin = cut;
    while (begin < all.size() && is_blank(all[begin])) ++begin;
  }
  return lines;
}

std::string padded(std::string_view text, std::size_t width, bool right) {
  std::size_t columns = columns_of(text);
  std::string fill(columns < width ? width - columns : 0, ' ');
  return right ? fill + std::string(text) : std::string(text) + fill;
}

std::string title_lines(std::string_view shown_name) {
  return std::string(shown_name) + "\n" +
         std::string(std::max<std::size_t>(columns_of(shown_name), 1), kRule) + "\n";
}

std::optional<std::string> pager_command(const char* quendral_pager, const char* pager,
                                         bool default_found) {
  for (const char* chosen : {quendral_pager, pager}) {
    if (chosen == nullptr) continue;
    std::string_view command = chosen;
    if (command.empty() || command == kNoPager) return std::nullopt;
    return std::string(command);
  }
  if (default_found) return std::string(kDefaultPager);
  return std::nullopt;
}

}  // namespace quendral
