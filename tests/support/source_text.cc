#include "tests/support/source_text.h"

namespace quendral::testing {

namespace {

// Letters, digits and blanks; never a tilde, so no piece is a label line.
constexpr std::string_view kTextBytes =
    "etaoin shrdlu cmfwyp vbgkjq xz ETAOIN SHRDLU 0123456789 ,.;:-()";

}  // namespace

bool parse_source_kind(std::string_view word, SourceKind& kind) {
  if (word == "plain") {
    kind = SourceKind::plain;
  } else if (word == "lf") {
    kind = SourceKind::lf_only;
  } else if (word == "cr") {
    kind = SourceKind::cr_heavy;
  } else if (word == "labelled") {
    kind = SourceKind::labelled;
  } else {
    return false;
  }
  return true;
}

// xorshift64: fast, and the same sequence everywhere.
std::uint32_t LineMaker::next_random() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 7;
  state_ ^= state_ << 17;
  return static_cast<std::uint32_t>(state_ >> 32);
}

void LineMaker::append_line(std::string& out, std::uint64_t room) {
  std::uint32_t r = next_random();
  // Mostly ordinary help lines, some short, one in eight longer than a piece.
  std::uint64_t length;
  switch (r % 8) {
    case 0:
      length = r % 11;
      break;
    case 1:
      length = 80 + (r >> 8) % 81;
      break;
    default:
      length = 20 + (r >> 8) % 59;
      break;
  }
  std::string_view end = kind_ == SourceKind::lf_only ? "\n" : "\r\n";
  if (kind_ == SourceKind::cr_heavy && (r & 0x100) != 0) end = "\r\r\n";
  if (room <= end.size()) {
    out.append(room, '\n');
    return;
  }
  if (length + end.size() > room) length = room - end.size();
  for (std::uint64_t i = 0; i < length; ++i) {
    std::uint32_t pick = next_random();
    bool lone_cr = kind_ == SourceKind::cr_heavy && pick % 7 == 0;
    out += lone_cr ? '\r' : kTextBytes[pick % kTextBytes.size()];
  }
  out += end;
}

std::string largest_labelled_source() {
  // With k one-line blocks the last label line is piece 2k + 1 and there are
  // k + 1 labels, so the last start is 3k + 3: k = 10921 gives 32766.
  constexpr int kOneLineBlocks = 10921;
  std::string text;
  for (int block = 0; block < kOneLineBlocks; ++block) {
    text += "~topic" + std::to_string(block) + "\r\n";
    text += "Help text of topic " + std::to_string(block) + ".\r\n";
  }
  text += "~last\r\n";
  for (int line = 0; line < kLastBlockLines; ++line) {
    text += "Line " + std::to_string(line) + " of the last and longest block.\r\n";
  }
  return text;
}

}  // namespace quendral::testing
