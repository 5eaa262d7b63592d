/*
 * Splits a typed name into its folder part and last component by finding the last separator; the
 * extension lookup and replacement work on that split, so all three agree on where a file's own
 * name begins.
 */
#include "platform/path.h"

namespace quendral {

namespace {

bool is_separator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Example, Windows style: "C:\dir\a.txt" starts after the drive at 2, then separators at 2 and 6
// move it to 7, giving "C:\dir\" and "a.txt".
PathParts split_path(std::string_view path, PathStyle style) {
  std::size_t last_start = 0;
  // "C:name" is a name in drive C's current folder.
  if (style == PathStyle::windows && path.size() >= 2 && path[1] == ':' &&
      is_drive_letter(path[0])) {
    last_start = 2;
  }
  for (std::size_t i = last_start; i < path.size(); ++i) {
    if (is_separator(path[i], style)) last_start = i + 1;
  }
  return {path.substr(0, last_start), path.substr(last_start)};
}

std::size_t extension_start(std::string_view path, PathStyle style) {
  PathParts parts = split_path(path, style);
  std::size_t dot = parts.last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  // The dot's place within the last component becomes a place in the whole path: "dir/a.txt" gives
  // 4 + 1 = 5.
  return parts.folder.size() + dot;
}

std::string with_extension(std::string_view path, std::string_view extension,
                           PathStyle style) {
  std::size_t dot = extension_start(path, style);
  std::string result(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
  result += extension;
  return result;
}

}  // namespace quendral
