/*
 * Makes random help-source text from an mt19937 stream, so one seed always yields the same bytes.
 * random_source and edge_source are free functions that draw from the caller's generator.
 * LabelledSourceGenerator owns its generator and keeps the names issued for the current source, so
 * that name() can hand one out again and a source can repeat a label. source() builds its lines
 * from label_line() and filler(), which share pick() and names_.
 */
#include "tests/support/random_sources.h"

#include <iterator>

namespace quendral::testing {

namespace {

constexpr char kCtrlZ = '\x1a';

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string random_source(std::mt19937& random) {
  static constexpr char kBytes[] = {'\r', '~', ' ', '\0', '\t'};
  std::uniform_int_distribution<int> length(0, 600);
  // The bound is drawn once per source, so about half the sources have lines of at most 12 bytes
  // and the rest lines of up to 170.
  std::uniform_int_distribution<int> line_length(0, random() % 2 == 0 ? 12 : 170);
  std::uniform_int_distribution<int> pick(0, 40);
  std::string source;
  int line_left = line_length(random);
  for (int i = length(random); i > 0; --i) {
    int p = pick(random);
    // line_left counts the text bytes left before a line end, and the end takes the place of that
    // iteration's byte. For example, a drawn length of 2 gives two text bytes, then the end on the
    // third iteration.
    if (line_left-- == 0) {
      source += p % 2 == 0 ? "\r\n" : "\n";
      line_left = line_length(random);
    } else if (p < 5) {
      source += kBytes[p];
    } else if (p == 5 && pick(random) == 0) {
      source += kCtrlZ;
    } else {
      source += static_cast<char>('a' + p % 26);
    }
  }
  return source;
}

std::string edge_source(std::mt19937& random) {
  static constexpr std::size_t kLengths[] = {0,  1,   77,  78,  79, 80,
                                             81, 157, 158, 159, 237};
  static constexpr std::size_t kTildeAt[] = {0, 78, 79, 80, 158, 159};
  static constexpr const char* kEnds[] = {"\r\n", "\n", "\r\r\n", "\r", ""};
  std::uniform_int_distribution<std::size_t> pick(0, 99);
  std::string source;
  // Draws from 0 to 23 lines, so some sources are empty.
  for (int lines = static_cast<int>(pick(random) % 24); lines > 0; --lines) {
    std::string line(kLengths[pick(random) % std::size(kLengths)], 'x');
    for (int marks = static_cast<int>(pick(random) % 3); marks > 0; --marks) {
      std::size_t at = kTildeAt[pick(random) % std::size(kTildeAt)];
      // A mark lands only inside the line. For example, a 79-byte line takes positions 0 and 78
      // but not 79 or 80. One mark in eight is a NUL instead of a tilde.
      if (at < line.size()) line[at] = pick(random) % 8 == 0 ? '\0' : '~';
    }
    // The empty end joins this line to the next.
    source += line + kEnds[pick(random) % std::size(kEnds)];
  }
  return source;
}

std::string LabelledSourceGenerator::source() {
  std::string out;
  names_.clear();
  // pick(40) gives 0 to 39 lines.
  std::size_t lines = pick(40);
  for (std::size_t i = 0; i < lines; ++i) {
    bool last = i + 1 == lines;
    switch (pick(10)) {
      case 0:
      case 1:
      case 2:
        out += label_line();
        break;
      case 3:  // a tilde at byte 80 makes a label piece
        // 79 filler bytes put the tilde at index 79, the 80th byte.
        out += filler(79) + label_line();
        break;
      case 4:
        out += filler(80 + pick(200));
        break;
      case 5:
        out += filler(77 + pick(4));
        break;
      default:
        out += filler(pick(60));
    }
    // A missing line end would join this line to the next one, and with it
    // perhaps a label name to more than 62 bytes.
    static const char* const kLineEnds[] = {"\n", "\r\n", "\r\r\n", "\n", "\r\n"};
    // Only the last line may go without an end, one time in three.
    out += last && pick(3) == 0 ? "" : kLineEnds[pick(5)];
  }
  // pick takes a remainder by its bound, so it needs a bound above zero.
  if (pick(8) == 0 && !out.empty()) {
    // The insert can fall inside a line. Everything after the Ctrl-Z, including the label line ~z,
    // follows the end marker.
    out.insert(pick(out.size()), kCtrlZ + filler(pick(30)) + "\n~z\n");
  }
  return out;
}

std::string LabelledSourceGenerator::name() {
  // Reuses a name already given one time in four, so a source can hold duplicate labels.
  if (!names_.empty() && pick(4) == 0) return names_[pick(names_.size())];
  std::string name;
  // An empty name one time in eight. Otherwise pick(63) gives 0 to 62 bytes, the longest name
  // allowed.
  std::size_t length = pick(8) == 0 ? 0 : pick(63);
  for (std::size_t i = 0; i < length; ++i) {
    // Any byte but white space, NUL, Ctrl-Z; bytes 128 to 255 included.
    char c;
    do {
      c = static_cast<char>(pick(256));
    } while (is_blank(c) || c == '\0' || c == kCtrlZ);
    name += c;
  }
  names_.push_back(name);
  return name;
}

std::string LabelledSourceGenerator::label_line() {
  std::string line = "~";
  if (pick(3) == 0) line += pick(2) == 1 ? " " : "\t";
  line += name();
  // Text after the name on the label line, separated from it by a space.
  if (pick(4) == 0) line += " and" + filler(pick(20));
  return line;
}

// Line text without line feeds, NUL or Ctrl-Z, with white space at least
// every 30 bytes so that a tilde in it never starts a name over 62 bytes.
std::string LabelledSourceGenerator::filler(std::size_t length) {
  static const char kRare[] = {'\r', '\t', '\v', '\f', '~', '+'};
  std::string text;
  std::size_t since_space = 0;
  while (text.size() < length) {
    char c;
    std::size_t kind = pick(20);
    // Forced at 30 bytes since the last blank.
    if (since_space >= 30 || kind == 0) {
      c = ' ';
    } else if (kind == 1) {
      c = kRare[pick(sizeof kRare)];
    } else if (kind == 2) {
      c = static_cast<char>(128 + pick(128));
    } else {
      c = static_cast<char>('a' + pick(26));
    }
    // CR, tab, VT and FF from kRare count as blanks here and reset the run.
    since_space = is_blank(c) ? 0 : since_space + 1;
    text += c;
  }
  return text;
}

}  // namespace quendral::testing
