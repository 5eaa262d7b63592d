// The help source reader: line pieces, MS-DOS text rules, the end of input,
// label lines and the label census, at block sizes that put every block edge
// somewhere awkward.
#include "helpsource/help_source.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helpfile/census.h"
#include "helpsource/label.h"
#include "helpsource/piece.h"
#include "tests/test_support.h"

namespace quendral::testing {
namespace {

using namespace std::string_literals;

std::string times(std::size_t count, std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

// 508 bytes, so that what follows starts near the end of a 512-byte block.
const std::string kNearBlockEdge = times(127, "abc\n");
// The reader's pieces for kNearBlockEdge: each of its 127 short lines ends in a bare line feed and
// so comes back whole.
const std::vector<std::string> kNearBlockEdgePieces(127, "abc\n");

// Takes pieces by value, so the shared kNearBlockEdgePieces stays unchanged; more is appended in
// order, so 127 pieces plus two more give 129.
std::vector<std::string> then(std::vector<std::string> pieces,
                              std::initializer_list<std::string> more) {
  pieces.insert(pieces.end(), more);
  return pieces;
}

// The piece rule itself, in both forms of line end, at the lengths where a
// piece stops being one: the readers above and the help file reader all cut
// pieces with it.
TEST(PieceRule, CutsAtLineFeedOrFullPiece) {
  const std::string full(kPieceMax, 'a');
  const std::string short_of_full(kPieceMax - 1, 'a');
  // A PieceCut gives the bytes consumed, the piece's length and whether the piece ends a line.
  // With as_read, "ab\r\nc" consumes the CR LF pair as 4 bytes but makes a 3-byte piece, while
  // as_text keeps the CR for a length of 4.
  struct Case {
    const char* what;
    std::string bytes;
    bool text_ends;
    LineEnds ends;
    std::optional<PieceCut> cut;
  };
  // At kPieceMax - 1 the two forms part. With as_read, the pair adds one byte and fits, giving
  // {kPieceMax + 1, kPieceMax, true}. With as_text, the CR fills the piece and the line feed
  // waits. A full run read as_read, with text still to come, gets no cut.
  const Case cases[] = {
      {"empty", "", true, LineEnds::as_read, std::nullopt},
      {"a line", "ab\nc", false, LineEnds::as_read, PieceCut{3, 3, true}},
      {"a CR LF pair", "ab\r\nc", false, LineEnds::as_read, PieceCut{4, 3, true}},
      {"a pair as text", "ab\r\nc", false, LineEnds::as_text, PieceCut{4, 4, true}},
      {"a line feed after a full piece", full + "\n", false, LineEnds::as_read,
       PieceCut{kPieceMax, kPieceMax, false}},
      {"a pair that fills a piece", short_of_full + "\r\n", false, LineEnds::as_read,
       PieceCut{kPieceMax + 1, kPieceMax, true}},
      {"a CR and more after a full piece", short_of_full + "\rx", false,
       LineEnds::as_read, PieceCut{kPieceMax, kPieceMax, false}},
      {"the same as text", short_of_full + "\r\n", false, LineEnds::as_text,
       PieceCut{kPieceMax, kPieceMax, false}},
      {"a full piece that may have a pair", full, false, LineEnds::as_read, std::nullopt},
      {"a full piece of text", full, false, LineEnds::as_text,
       PieceCut{kPieceMax, kPieceMax, false}},
      {"the end of the text", "abc", true, LineEnds::as_read, PieceCut{3, 3, false}},
      {"more may follow", "abc", false, LineEnds::as_text, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<PieceCut> cut = cut_piece(c.bytes, c.text_ends, c.ends);
    // ASSERT ends the whole test, not this case alone, so the dereferences below run only when
    // both sides agree that a cut exists.
    ASSERT_EQ(cut.has_value(), c.cut.has_value());
    if (!cut) continue;
    EXPECT_EQ(cut->bytes, c.cut->bytes);
    EXPECT_EQ(cut->length, c.cut->length);
    EXPECT_EQ(cut->line_ends, c.cut->line_ends);
  }
}

// The buffer is filled with '#' so that the bytes past the terminator are known. The piece is then
// copied, NULs included, and ended with a NUL, so it must be shorter than the buffer.
LineBuffer line_of(std::string_view piece) {
  LineBuffer line;
  line.fill('#');
  std::memcpy(line.data(), piece.data(), piece.size());
  line[piece.size()] = '\0';
  return line;
}

// Parameterized by block size. Each test gets its own TempDir, and every open_source call rewrites
// the one file named "source" in it.
class Reader : public ::testing::TestWithParam<std::size_t> {
 protected:
  HelpSource open_source(std::string_view bytes) {
    write_file(dir_ / "source", bytes);
    // Throws because gtest's fatal assertions work only in functions that return void.
    std::optional<HelpSource> source = HelpSource::open(dir_ / "source", GetParam());
    if (!source) throw std::runtime_error("cannot open the help source");
    return std::move(*source);
  }

  std::vector<std::string> read_all(HelpSource& source) {
    std::vector<std::string> pieces;
    LineBuffer line;
    while (source.read_piece(line)) pieces.emplace_back(piece_text(line));
    return pieces;
  }

  TempDir dir_;
};

// Size 1 puts every byte on a block edge, and 2 and 3 split CR LF pairs at different offsets. At
// 512, the 508-byte kNearBlockEdge puts the CR of "end\r" at byte 511, the last byte of the first
// block.
INSTANTIATE_TEST_SUITE_P(BlockSizes, Reader, ::testing::Values(1, 2, 3, 512));

struct PieceCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> pieces;  // their text
  // at_end right after the last piece: true only when that read met the end.
  bool at_end_after_last;
};

// Pieces hold 79 bytes here: 78 characters and CR LF fit, while 79 characters fill a piece and
// leave the line feed alone. In "NUL counts toward 79", the first piece takes "ab", the NUL and 76
// c's, leaving 97 - 76 = 21. A full piece is cut before the end is met, so a file that ends after
// 79 characters is not yet at the end.
const PieceCase kPieceCases[] = {
    {"empty source", "", {}, true},
    {"two lines with CR LF", "~a\r\nbody\r\n", {"~a\n", "body\n"}, false},
    {"no final line end", "~a\r\nbody", {"~a\n", "body"}, true},
    {"line feeds alone", "a\nb\n", {"a\n", "b\n"}, false},
    {"78 characters",
     std::string(78, 'a') + "\r\n",
     {std::string(78, 'a') + "\n"},
     false},
    {"79 characters", std::string(79, 'a') + "\r\n", {std::string(79, 'a'), "\n"}, false},
    {"80 characters",
     std::string(80, 'a') + "\r\n",
     {std::string(79, 'a'), "a\n"},
     false},
    {"79 characters ending the file",
     std::string(79, 'a'),
     {std::string(79, 'a')},
     false},
    {"lone CR", "a\rb\r\n", {"a\rb\n"}, false},
    {"CR ending the file", "ab\r", {"ab\r"}, true},
    {"CR CR LF", "a\r\r\nb", {"a\r\n", "b"}, true},
    {"CR LF across block edges", kNearBlockEdge + "end\r\nnexts\r\n",
     then(kNearBlockEdgePieces, {"end\n", "nexts\n"}), false},
    {"CR at a block edge before another byte", kNearBlockEdge + "end\rX\n",
     then(kNearBlockEdgePieces, {"end\rX\n"}), false},
    {"CR at a block edge before a Ctrl-Z", kNearBlockEdge + "end\r\x1a\n",
     then(kNearBlockEdgePieces, {"end\r"}), true},
    {"Ctrl-Z mid-line",
     "ab\x1a"
     "cd\r\n~x\r\n",
     {"ab"},
     true},
    {"Ctrl-Z after a line end", "~a\n\x1a~b\n", {"~a\n"}, false},
    {"Ctrl-Z as first byte",
     "\x1a"
     "abc\n",
     {},
     true},
    {"NUL ends the text of its piece", "ab\0cd\nef\n"s, {"ab", "ef\n"}, false},
    // The NUL and the bytes behind it still fill the piece's 79.
    {"NUL counts toward 79",
     "ab\0"s + std::string(97, 'c') + "\n",
     {"ab", std::string(21, 'c') + "\n"},
     false},
    {"bytes 128 to 255 unchanged",
     "\x80\xfe\xff\x01\t\n",
     {"\x80\xfe\xff\x01\t\n"},
     false},
};

// Two passes over one open source show that rewind restores both the pieces and the end-of-input
// state.
TEST_P(Reader, PiecesAndEndOfInputInEveryPass) {
  for (const PieceCase& c : kPieceCases) {
    SCOPED_TRACE(c.what);
    HelpSource source = open_source(c.bytes);
    for (int pass = 1; pass <= 2; ++pass) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      EXPECT_FALSE(source.at_end());
      // Filled, so that a case without pieces still compares known bytes
      // when it checks that a read yielding nothing leaves them alone.
      LineBuffer line;
      line.fill('#');
      for (std::size_t i = 0; i < c.pieces.size(); ++i) {
        ASSERT_TRUE(source.read_piece(line)) << "piece " << i;
        EXPECT_EQ(piece_text(line), c.pieces[i]) << "piece " << i;
        bool last = i + 1 == c.pieces.size();
        EXPECT_EQ(source.at_end(), last && c.at_end_after_last) << "piece " << i;
      }
      // The first empty read must leave the buffer alone and set at_end. The second shows that
      // both stay so, with no failure reported.
      LineBuffer before = line;
      EXPECT_FALSE(source.read_piece(line));
      EXPECT_EQ(line, before) << "a read that yields nothing changed the line buffer";
      EXPECT_TRUE(source.at_end());
      EXPECT_FALSE(source.read_piece(line));
      EXPECT_TRUE(source.at_end());
      EXPECT_FALSE(source.read_failed());
      source.rewind();
    }
  }
}

// The Ctrl-Z ends the text, so " three" never comes back, whether the rewind comes after one piece
// or after the end.
TEST_P(Reader, RewindMidPassStartsOver) {
  HelpSource source = open_source("one\r\ntwo\x1a three\r\n");
  LineBuffer line;
  ASSERT_TRUE(source.read_piece(line));
  source.rewind();
  EXPECT_EQ(read_all(source), (std::vector<std::string>{"one\n", "two"}));
  source.rewind();
  EXPECT_EQ(read_all(source), (std::vector<std::string>{"one\n", "two"}));
}

TEST_P(Reader, LongLabelNameIsCutAndTheRestIsABodyLine) {
  // Appended, not "~" + std::string(...): GCC 12 at -O3 warns falsely
  // (-Wrestrict) about a literal + a temporary string.
  std::string text(1, '~');
  text.append(100, 'n');
  text += "\r\nx\r\n";
  HelpSource source = open_source(text);
  LineBuffer line;
  NameBuffer name;
  // The label piece holds the tilde and 78 n's, 79 bytes in all, so the name is cut at 78. The
  // other 22 n's and the folded CR LF come back as a body line.
  ASSERT_TRUE(source.read_piece(line));
  ASSERT_TRUE(is_label_line(line));
  EXPECT_EQ(label_name_of(line, name), std::string(78, 'n'));
  EXPECT_EQ(std::string(name.data()), std::string(78, 'n'));
  ASSERT_TRUE(source.read_piece(line));
  EXPECT_FALSE(is_label_line(line));
  EXPECT_EQ(piece_text(line), std::string(22, 'n') + "\n");
}

// What the census found, in the terms these cases give it.
struct CensusFigures {
  std::int64_t labels = 0;
  // In these cases, the piece number, counted from 1, of the last label line.
  std::int64_t last_label_position = 0;
  std::int64_t longest_block = 0;
};

// The loop walks census.blocks in order, so the final block's position is the one that remains;
// longest_block stays 0 when there are no blocks.
CensusFigures figures_of(const Census& census) {
  CensusFigures figures{census.labels};
  for (const KeptBlock& block : census.blocks) {
    figures.last_label_position = block.position;
    figures.longest_block = std::max<std::int64_t>(figures.longest_block, block.count);
  }
  return figures;
}

struct CensusCase {
  const char* what;
  std::string bytes;
  CensusFigures expected;
};

// Positions and counts are in pieces. In "long block counts pieces", the 100 x's make two pieces,
// 79 and then 21 with the line feed, so ~b is piece 4 and block a has 2. A tilde that starts a
// third piece counts as a label, and text before the first label belongs to no block.
const CensusCase kCensusCases[] = {
    {"empty", "", {0, 0, 0}},
    {"Ctrl-Z first", "\x1a~a\n", {0, 0, 0}},
    {"no labels", "a\nb\nc\n", {0, 0, 0}},
    {"text before the first label is in no block", "a\nb\nc\n~a\n", {1, 4, 0}},
    {"last label with line end", "~a\nx\ny\n~b\n", {2, 4, 2}},
    {"last label without line end", "~a\nx\ny\n~b", {2, 4, 2}},
    {"tilde at byte 80 continues a long line",
     "~b\n" + std::string(79, 'x') + "~c\ny\n",
     {2, 3, 1}},
    {"blank before tilde", "~a\n ~b\n~c\n", {2, 3, 1}},
    {"long block counts pieces", "~a\n" + std::string(100, 'x') + "\n~b\nq\n", {2, 4, 2}},
};

// at_end afterwards shows that the census reads through to the end of the text.
TEST_P(Reader, CensusCountsLabelLinesOnce) {
  for (const CensusCase& c : kCensusCases) {
    SCOPED_TRACE(c.what);
    HelpSource source = open_source(c.bytes);
    CensusFigures census = figures_of(count_labels(source));
    EXPECT_EQ(census.labels, c.expected.labels);
    EXPECT_EQ(census.last_label_position, c.expected.last_label_position);
    EXPECT_EQ(census.longest_block, c.expected.longest_block);
    EXPECT_TRUE(source.at_end());
  }
}

// A directory opens for reading but every read fails (EISDIR): the failure is
// not the end of input, and it stops the census like one.
TEST_P(Reader, FailedReadEndsThePassWithoutEndOfInput) {
#if defined(_WIN32)
  GTEST_SKIP() << "a folder opened for reading, whose reads fail, needs open(2)";
#else
  // open(2) succeeds on a directory opened read-only. HelpSource::over accepts that handle, while
  // HelpSource::open refuses a folder.
  FileHandle directory(::open(dir_.path().c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(directory.is_open());
  HelpSource source = HelpSource::over(std::move(directory), GetParam());
  LineBuffer line = line_of("kept\n");
  LineBuffer before = line;
  EXPECT_FALSE(source.read_piece(line));
  EXPECT_EQ(line, before);
  EXPECT_TRUE(source.read_failed());
  EXPECT_FALSE(source.at_end());

  // rewind clears the failure, and the census then meets it again: it counts no labels and leaves
  // read_failed set rather than at_end.
  source.rewind();
  EXPECT_FALSE(source.read_failed());
  Census census = count_labels(source);
  EXPECT_EQ(census.labels, 0);
  EXPECT_TRUE(source.read_failed());
  EXPECT_FALSE(source.at_end());
#endif
}

TEST(HelpSourceOpen, RefusesAnythingButARegularFile) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "folder"));
  write_file(dir / "ok", "~a\n");
  // The name before the NUL is a file that opens: the NUL must not be cut off.
  std::vector<std::string> names = {dir / "folder", dir / "missing", kNullDevice,
                                    dir / "ok\0"s, dir / "ok\0x"s};
#if !defined(_WIN32)
  // No named pipes in a folder, and no /dev/zero, on Windows.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  // A named pipe and a character device are not regular files either.
  names.push_back(dir / "fifo");
  names.push_back("/dev/zero");
#endif
  for (const std::string& name : names) {
    EXPECT_FALSE(HelpSource::open(name)) << name;
  }
  EXPECT_TRUE(HelpSource::open(dir / "ok"));
}

struct LabelCase {
  std::string piece;
  bool is_label;
  std::string name;
};

// The first byte must be a tilde. The name skips the six white-space bytes after it and stops at
// the next one or at a NUL, so "~na\vme" names "na". Bytes 128 to 255 belong to names, "~~" names
// "~", and a bare tilde names the empty string.
const LabelCase kLabelCases[] = {
    {"~a\n", true, "a"},
    {"~   name\n", true, "name"},
    {"~name more words\n", true, "name"},
    {"~\tname\r\n", true, "name"},
    {"~\fname\n", true, "name"},
    {"~na\vme\n", true, "na"},
    {"~na\rme\n", true, "na"},
    {"~\x80\xa0name\xff\n", true, "\x80\xa0name\xff"},
    {"~ab\0cd\n"s, true, "ab"},
    {"~", true, ""},
    {"~\n", true, ""},
    {"~   \t \n", true, ""},
    {"~~\n", true, "~"},
    {" ~a\n", false, ""},
    {"\t~a\n", false, ""},
    {"a~b\n", false, ""},
    {"\0~a\n"s, false, ""},
    {"", false, ""},
};

TEST(Label, TestAndNameScan) {
  for (const LabelCase& c : kLabelCases) {
    SCOPED_TRACE(::testing::PrintToString(c.piece));
    LineBuffer line = line_of(c.piece);
    EXPECT_EQ(is_label_line(line), c.is_label);
    if (!c.is_label) continue;
    // Whatever the name buffer held before is replaced whole.
    NameBuffer name;
    // With 'X' in every byte, an empty name shows that the terminator was written, since
    // std::string(name.data()) would otherwise read the X's.
    name.fill('X');
    EXPECT_EQ(label_name_of(line, name), c.name);
    EXPECT_EQ(std::string(name.data()), c.name);
  }
}

TEST(Label, WhiteSpaceIsExactlyTheSixBytes) {
  // All 256 values are tried, so no byte above 127, passed as a char, may count as white space.
  for (int c = 0; c < 256; ++c) {
    bool expected =
        c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
    EXPECT_EQ(is_white_space(static_cast<char>(c)), expected) << c;
  }
}

}  // namespace
}  // namespace quendral::testing
