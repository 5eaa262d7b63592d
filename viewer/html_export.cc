#include "viewer/html_export.h"

#include <map>
#include <vector>

#include "viewer/reading.h"

namespace quendral {

namespace {

namespace api = quendral::reader;

constexpr std::string_view kDigits = "0123456789abcdef";
constexpr std::string_view kAnchorPrefix = "b-";
constexpr std::string_view kNoName = "(no name)";

constexpr std::string_view kStyle =
    "body{font-family:sans-serif;max-width:50em;margin:1em auto;padding:0 1em}"
    "pre{background:#f6f6f6;padding:.5em;overflow-x:auto;white-space:pre-wrap}"
    "nav ul{columns:12em}footer{color:#666;font-size:small}";

std::string hex_byte(unsigned char byte, char mark) {
  return std::string(1, mark) + kDigits[byte >> 4] + kDigits[byte & 0x0F];
}

bool undefined_in_1252(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// A heading or link for a block: its name, or words that say it has none.
std::string html_name(std::string_view name, bool utf8) {
  return name.empty() ? std::string(kNoName) : html_text(name, utf8);
}

}  // namespace

std::string html_anchor(std::string_view name, std::size_t nth) {
  std::string id(kAnchorPrefix);
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 (c >= '0' && c <= '9') || c == '-' || c == '.';
    id += plain ? std::string(1, c) : hex_byte(byte, '_');
  }
  // Appended, not "_" + ...: GCC 12 at -O3 warns falsely about the latter.
  if (nth > 1) {
    id += '_';
    id += std::to_string(nth);
  }
  return id;
}

std::string html_text(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    switch (text[i]) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '\t':
        out += '\t';
        continue;
      default:
        break;
    }
    // Controls, and bytes Windows-1252 leaves undefined, as the terminal
    // shows them.
    if (byte < 0x20 || byte == 0x7F || (!utf8 && undefined_in_1252(byte))) {
      out += '\\';
      out += hex_byte(byte, 'x');
    } else if (utf8 && byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // A C1 control in UTF-8: both its bytes, as the terminal shows them.
      out += '\\';
      out += hex_byte(byte, 'x');
      out += '\\';
      out += hex_byte(static_cast<unsigned char>(text[i + 1]), 'x');
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

api::Error write_html(const api::HelpFile& help, std::string_view title,
                      const std::function<void(std::string_view)>& put) {
  std::vector<api::Block> blocks = help.blocks();
  // The encoding must be known before the first byte: a pass over the text.
  bool utf8 = is_utf8(title);
  for (const api::Block& block : blocks) {
    utf8 = utf8 && is_utf8(block.name);
    if (!utf8) break;
    api::Error error = help.read_lines(block, [&](std::string_view line) {
      utf8 = is_utf8(line);
      return utf8;
    });
    if (error && error.status != QUENDRAL_STOPPED) return error;
  }
  std::vector<std::string> anchors;
  anchors.reserve(blocks.size());
  std::map<std::string_view, std::size_t> seen;
  for (const api::Block& block : blocks) {
    anchors.push_back(html_anchor(block.name, ++seen[block.name]));
  }

  std::string heading = html_text(title, utf8);
  put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"");
  put(utf8 ? "utf-8" : "windows-1252");
  put("\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  put("<title>" + heading + "</title>\n<style>");
  put(kStyle);
  put("</style>\n</head>\n<body>\n<h1>" + heading + "</h1>\n");
  // Lists and sections are never empty: a file without blocks says so.
  if (!blocks.empty()) {
    put("<nav>\n<h2>Contents</h2>\n<ul>\n");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      put("<li><a href=\"#" + anchors[i] + "\">" + html_name(blocks[i].name, utf8) +
          "</a></li>\n");
    }
    put("</ul>\n</nav>\n");
  }
  put("<main>\n");
  if (blocks.empty()) put("<p>This help file has no blocks.</p>\n");
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    put("<section id=\"" + anchors[i] + "\">\n<h2>" + html_name(blocks[i].name, utf8) +
        "</h2>\n<pre>\n");
    // The parser drops the one line feed right after <pre>, so that a block
    // that starts with an empty line keeps it.
    api::Error error = help.read_lines(
        blocks[i], [&](std::string_view line) { put(html_text(line, utf8) + "\n"); });
    if (error) return error;
    put("</pre>\n</section>\n");
  }
  put("</main>\n<footer>\n<p>Made by quendral-view from ");
  put(heading);
  put(utf8 ? "; the text is UTF-8."
           : "; the text is not UTF-8 and is read as Windows-1252.");
  put("</p>\n</footer>\n</body>\n</html>\n");
  return {};
}

}  // namespace quendral
