/*
 * Works out the help file a source should give without calling the tool's code. model_help_file
 * keeps only the text before any Ctrl-Z, drops the CR of each CR LF, and cuts the text into pieces
 * that end at a line feed or at 79 bytes. It then writes each piece into the body with CR LF line
 * ends and gives each label piece an index record. A record's start depends on how many index
 * lines come ahead of the body, so all labels are counted before any record is made.
 */
#include "tests/support/help_file_model.h"

#include <cstdio>

namespace quendral::testing {

namespace {

// The format's figures, written out here rather than taken from the tool.
constexpr std::size_t kPieceBytes = 79;
constexpr std::int64_t kLineNumberLimit = 32767;
constexpr char kCtrlZ = '\x1a';

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The first word after the tilde; the piece's text ends at a NUL.
std::string label_name(const std::string& piece) {
  // The text stops at the first NUL; index 1 skips the tilde, then blanks are skipped and the word
  // runs up to the next blank or the end.
  std::string text = piece.substr(0, piece.find('\0'));
  std::size_t first = 1;
  while (first < text.size() && is_blank(text[first])) ++first;
  std::size_t last = first;
  while (last < text.size() && !is_blank(text[last])) ++last;
  return text.substr(first, last - first);
}

void add_piece(HelpFileModel& model, std::string& piece) {
  // Only the final leftover piece can lack a line feed while being under 79 bytes; a full 79-byte
  // piece without one is not marked cut.
  bool cut = piece.back() != '\n' && piece.size() < kPieceBytes;
  model.pieces.push_back({piece, cut});
  piece.clear();
}

}  // namespace

std::string text_of(std::string_view source) {
  std::string text;
  for (std::size_t i = 0; i < source.size() && source[i] != kCtrlZ; ++i) {
    // A CR is dropped only when a LF follows it; a lone CR is kept.
    bool pair = source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n';
    if (!pair) text += source[i];
  }
  return text;
}

std::string index_record(std::string_view name, std::int64_t start, std::int64_t count) {
  std::string name_text(name);
  const char* format = "+ %-25s  %5lld  %5lld\r\n";
  auto start_number = static_cast<long long>(start);
  auto count_number = static_cast<long long>(count);
  int length =
      std::snprintf(nullptr, 0, format, name_text.c_str(), start_number, count_number);
  // One extra byte for the NUL that snprintf writes, removed again by pop_back below.
  std::string line(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(line.data(), line.size(), format, name_text.c_str(), start_number,
                count_number);
  line.pop_back();
  return line;
}

HelpFileModel model_help_file(std::string_view source) {
  HelpFileModel model;
  std::string piece;
  for (std::size_t i = 0; i < source.size(); ++i) {
    char c = source[i];
    if (c == kCtrlZ) {
      model.ctrl_z = true;
      break;
    }
    ++model.text_bytes;
    model.holds_nul = model.holds_nul || c == '\0';
    model.bare_line_feed =
        model.bare_line_feed || (c == '\n' && (i == 0 || source[i - 1] != '\r'));
    // Only the LF of a CR LF pair reaches the piece, though both bytes were counted in text_bytes
    // above.
    if (c == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
    piece += c;
    if (c == '\n' || piece.size() == kPieceBytes) add_piece(model, piece);
  }
  if (!piece.empty()) add_piece(model, piece);

  std::int64_t labels = 0;
  // All labels are counted first, because each label adds one index line ahead of the body.
  for (const ModelPiece& p : model.pieces) labels += p.bytes[0] == '~' ? 1 : 0;
  std::int64_t position = 0;
  for (const ModelPiece& p : model.pieces) {
    ++position;
    for (char c : p.bytes.substr(0, p.bytes.find('\0'))) {
      if (c == '\n') model.body += '\r';
      model.body += c;
    }
    if (p.bytes[0] == '~') {
      // The body starts after one index line per label, so the line after a label at piece
      // position p is p + labels + 1. For example, with two labels and the label as the second
      // piece, its start is 2 + 2 + 1 = 5.
      model.records.push_back({label_name(p.bytes), position + labels + 1, 0});
    } else if (!model.records.empty()) {
      ++model.records.back().count;
    }
  }
  for (const ModelRecord& record : model.records) {
    model.index += index_record(record.name, record.start, record.count);
    model.fits = model.fits && record.start <= kLineNumberLimit &&
                 record.count <= kLineNumberLimit;
  }
  return model;
}

std::string with_crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace quendral::testing
