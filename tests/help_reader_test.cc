#include "helpreader/help_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/output.h"
#include "helpfile/build_passes.h"
#include "helpfile/census.h"
#include "helpfile/help_file.h"
#include "helpreader/check.h"
#include "helpsource/help_source.h"
#include "helpsource/label.h"
#include "tests/test_support.h"
#include "viewer/view.h"

namespace quendral::testing {
namespace {

// Writes the help source and builds its help file with the tool's own passes.
std::string build_help(const TempDir& dir, std::string_view source) {
  write_file(dir / "help.txt", source);
  build_quietly(dir / "help.txt", dir / "help.hlp");
  return dir / "help.hlp";
}

struct SourceBlock {
  std::string name;
  std::vector<std::string> lines;
};

// The blocks as the tool reads the help source: each piece after a label line.
std::vector<SourceBlock> blocks_of_source(const std::string& path) {
  std::optional<HelpSource> source = HelpSource::open(path);
  std::vector<SourceBlock> blocks;
  LineBuffer piece;
  NameBuffer name;
  while (source->read_piece(piece)) {
    if (is_label_line(piece)) {
      blocks.push_back({std::string(label_name_of(piece, name)), {}});
    } else if (!blocks.empty()) {
      blocks.back().lines.emplace_back(piece_text(piece));
    }
  }
  return blocks;
}

std::string escaped(std::string_view bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c == '\n') {
      shown += "\\n\n";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// Every block of the help file reads back as the help source's block text,
// lookups give the first block of each name, and the file checks as sound.
void expect_round_trip(const TempDir& dir, std::string_view source) {
  SCOPED_TRACE("help source:\n" + escaped(source));
  std::string help_path = build_help(dir, source);
  std::vector<SourceBlock> expected = blocks_of_source(dir / "help.txt");
  Result<HelpIndex> opened = open_help_index(help_path);
  ASSERT_TRUE(opened.ok()) << opened.error().line << ": " << opened.error().message;
  const HelpIndex& index = opened.value();
  ASSERT_EQ(index.records.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const HelpRecord& record = index.records[i];
    EXPECT_EQ(record.name, expected[i].name);
    Result<std::vector<std::string>> lines = read_block(index, record);
    ASSERT_TRUE(lines.ok()) << lines.error().line << ": " << lines.error().message;
    EXPECT_EQ(lines.value(), expected[i].lines) << "block " << i;
    std::size_t first = 0;
    while (expected[first].name != expected[i].name) ++first;
    EXPECT_EQ(find_record(index, expected[i].name), &index.records[first]);
  }
  for (const Finding& finding : check_help_file(index)) {
    EXPECT_TRUE(finding.warning) << finding.line << ": " << finding.text;
  }
  Output out;
  Output err;
  EXPECT_EQ(run_view({"--check", help_path}, out, err), kExitSuccess) << err.text();
}

TEST(ParseRecordLine, SplitsByBlanksAndRefusesWhatTheToolNeverWrites) {
  const std::string long_name(78, 'n');
  struct Case {
    std::string line;
    bool parses;
    std::string name;
    std::int64_t start;
    std::int64_t count;
  } cases[] = {
      {"+ intro                          4     12\r", true, "intro", 4, 12},
      {"+ " + long_name + "  32767      0\r", true, long_name, 32767, 0},
      {"+ wide                      1234567  99999999", true, "wide", 1234567, 99999999},
      {"+                              5      2\r", true, "", 5, 2},
      {"+ 123                          5      2", true, "123", 5, 2},
      {"+ \xE9t\xE9                       3      1", true, "\xE9t\xE9", 3, 1},
      {"+ " + long_name + "x  5  2", false, "", 0, 0},
      {"+a  1  2", false, "", 0, 0},
      {"+ a  1", false, "", 0, 0},
      {"+ a  1  2  3", false, "", 0, 0},
      {"+ a  -1  2", false, "", 0, 0},
      {"+ a  1x  2", false, "", 0, 0},
      {"+ a\t  1  2", false, "", 0, 0},
      {"+ a  1234567890123456789  2", false, "", 0, 0},
      {"~ a  1  2", false, "", 0, 0},
      {"", false, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.line));
    std::optional<IndexRecord> fields = parse_record_line(c.line);
    ASSERT_EQ(fields.has_value(), c.parses);
    if (!fields) continue;
    EXPECT_EQ(fields->name, c.name);
    EXPECT_EQ(fields->start, c.start);
    EXPECT_EQ(fields->count, c.count);
  }
}

// Sources that put the index length rule and the numbering to the test; each
// must read back exactly.
TEST(HelpReader, ReadsBackEveryBlockOfAwkwardSources) {
  const std::string tilde_at_80 = std::string(77, 'n') + "~";  // in its record line
  const std::string sources[] = {
      "Intro line\r\n~first\r\nLine one\r\nLine two\r\n~second\r\nOnly line\r\n",
      // The body starts with lines that parse as records.
      "+ first                          5      2\r\n+ a 1 1\r\n~a\r\nx\r\n",
      // A record line whose 80th byte is a tilde: as a piece it would be a label.
      "~" + tilde_at_80 + "\r\nbody\r\n~b\r\n",
      // A body line that looks like a record and holds a label piece.
      "+ " + std::string(77, 'a') + "~b  5  6\r\n~c\r\nz\r\n",
      // Names longer than 62 characters make record lines of more than 79 bytes.
      "~" + std::string(63, 'p') + "\n1\n~" + std::string(78, 'q') + "\n2\n3\n~r\n4",
      "~alpha\r\n~beta\r\ntext\r\n",
      "~long\r\n" + std::string(100, 'L') + "\r\nafter\r\n",
      "~x\r\n" + std::string(79, 'X') + "\r\n~y\r\n",
      "~a\r\n" + std::string(79, 'A') + "~b\r\nline\r\n",
      "~\r\nempty name\r\n",
      "~a\r\nno line end",
      "~a\r\nend\r\n\x1a~b\r\nafter Ctrl-Z\r\n",
      "lone\rCR\r\n~a\r\nCR CR LF\r\r\n" + std::string(78, 'c') + "\r\r\n",
      "no labels at all\r\n",
      "",
  };
  TempDir dir;
  for (const std::string& source : sources) expect_round_trip(dir, source);
}

TEST(HelpReader, IndexLengthCountsRecordsAsLinesAndTheBodyInPieces) {
  TempDir dir;
  std::string source = "+ a  1  2\r\n~" + std::string(70, 'm') + "\r\n" +
                       std::string(100, 'x') + "\r\n~" + std::string(77, 'n') + "~\r\n";
  Result<HelpIndex> index = open_help_index(build_help(dir, source));
  ASSERT_TRUE(index.ok()) << index.error().message;
  // The body: the record-like line, a label line, a line of two pieces, and a
  // label line of 79 bytes whose line feed is a piece of its own. The second
  // record line has a tilde as its 80th byte; it is still one line.
  const HelpIndex& help = index.value();
  EXPECT_EQ(help.records.size(), 2u);
  EXPECT_EQ(help.record_like_body_lines, 1);
  EXPECT_EQ(help.last_line, 2 + 6);
  EXPECT_EQ(help.records[1].name, std::string(77, 'n') + "~");
  EXPECT_EQ(help.records[0].start, 5);
  EXPECT_EQ(help.records[0].count, 2);
  EXPECT_EQ(help.records[1].start, 8);
  EXPECT_EQ(help.records[1].count, 1);
  EXPECT_TRUE(check_help_file(help).empty());
}

TEST(HelpReader, LooksUpExactBytesAndTheFirstOfDuplicateNames) {
  TempDir dir;
  const std::string long_name(70, 'L');
  std::string help = build_help(dir, "~a\none\n~b\ntwo\n~a\nthree\n~\xE9t\xE9\nfour\n~" +
                                         long_name + "\nfive\n~\nsix\n");
  Result<HelpIndex> opened = open_help_index(help);
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  const HelpIndex& index = opened.value();
  struct Case {
    std::string name;
    std::vector<std::string> lines;  // empty: no such block
  } cases[] = {
      {"a", {"one\n"}},
      {"b", {"two\n"}},
      {"\xE9t\xE9", {"four\n"}},
      {long_name, {"five\n"}},
      {"", {"six\n"}},
      {"A", {}},
      {"a ", {}},
      {long_name + "L", {}},
      {long_name.substr(1), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HelpRecord* record = find_record(index, c.name);
    ASSERT_EQ(record != nullptr, !c.lines.empty());
    if (record == nullptr) continue;
    Result<std::vector<std::string>> lines = read_block(index, *record);
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    EXPECT_EQ(lines.value(), c.lines);
  }
  // Only the duplicate is reported, as a warning naming both label lines.
  std::vector<Finding> findings = check_help_file(index);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_TRUE(findings[0].warning);
  EXPECT_EQ(findings[0].line, 6 + 5);
  EXPECT_EQ(findings[0].text,
            "label lines 7 and 11 both name 'a'; lookups find the first");
}

TEST(HelpReader, RefusesWhatIsNoHelpFile) {
  TempDir dir;
  struct Case {
    std::string bytes;
    std::int64_t line;
    std::string message;
  } cases[] = {
      {"Some text\n~with a label\nbut no index\n", 1,
       "not a help file: line 1 is no index record, yet the file holds label lines"},
      {"+ a  3  1\r\n~a\r\nx\r\n~b\r\n", 1,
       "not a help file: its first 1 lines look like index records, but no number of "
       "them "
       "matches the label lines below them"},
      // Sound indexes, but the reader would stop at the Ctrl-Z, and the tool
      // writes neither byte.
      {std::string("+ a  3  1\r\n~a\r\nx\r\n\x1a~b\r\ny\r\n"), 4,
       "not a help file: byte 19 is a Ctrl-Z, which no help file holds"},
      {std::string("+ a  3  1\r\n~a\r\nx\0y\r\n", 20), 3,
       "not a help file: byte 17 is a NUL byte, which no help file holds"},
  };
  for (const Case& c : cases) {
    write_file(dir / "bad.hlp", c.bytes);
    Result<HelpIndex> index = open_help_index(dir / "bad.hlp");
    ASSERT_FALSE(index.ok());
    EXPECT_EQ(index.error().line, c.line);
    EXPECT_EQ(index.error().message, c.message);
  }
  Result<HelpIndex> missing = open_help_index(dir / "missing.hlp");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().line, 0);
  EXPECT_EQ(missing.error().message, "cannot open: No such file or directory");
  Result<HelpIndex> folder = open_help_index(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().message, "cannot open: not a regular file");
}

// Records that do not describe their blocks: lookups fail rather than give
// other lines, and the check names each fault on its line.
TEST(HelpReader, ReportsRecordsThatDoNotFitTheBody) {
  TempDir dir;
  struct Case {
    std::string bytes;
    std::string problem;  // of the first record, on line 1
  } cases[] = {
      {"+ a  99  1\r\n~a\r\nx\r\n",
       "block 'a' starts at line 99, so its label line would be outside the file (the "
       "body "
       "is lines 2 to 3)"},
      {"+ a  1  0\r\n~a\r\n",
       "block 'a' starts at line 1, so its label line would be outside the file (the "
       "body "
       "is lines 2 to 2)"},
      {"+ a  3  5\r\n~a\r\nx\r\n",
       "block 'a' has count 5, but its label line (line 2) is followed by 1 body lines"},
      {"+ a  4  1\r\n~a\r\nx\r\n",
       "block 'a' starts at line 4, but line 3 is no label line"},
      {"+ a  5  0\r\n+ b  4  0\r\n~a\r\n~b\r\n",
       "block 'a' starts at line 5, behind the label line of 'b' (line 4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.bytes));
    write_file(dir / "bad.hlp", c.bytes);
    Result<HelpIndex> opened = open_help_index(dir / "bad.hlp");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    const HelpIndex& index = opened.value();
    Result<std::vector<std::string>> lines = read_block(index, index.records[0]);
    ASSERT_FALSE(lines.ok());
    EXPECT_EQ(lines.error().line, 1);
    EXPECT_EQ(lines.error().message, c.problem);
    std::vector<Finding> findings = check_help_file(index);
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings[0].line, 1);
    EXPECT_EQ(findings[0].text, c.problem);
  }
}

TEST(HelpReader, CheckNamesUnclaimedAndSharedLabelLines) {
  TempDir dir;
  write_file(dir / "bad.hlp", "+ a  4  1\r\n+ a  4  1\r\n~a\r\nx\r\n~a\r\n");
  Result<HelpIndex> index = open_help_index(dir / "bad.hlp");
  ASSERT_TRUE(index.ok()) << index.error().message;
  std::vector<std::string> shown;
  for (const Finding& f : check_help_file(index.value())) {
    shown.push_back(std::to_string(f.line) + (f.warning ? " warning " : " ") + f.text);
  }
  EXPECT_EQ(shown,
            (std::vector<std::string>{
                "2 block 'a' has the label line (line 3) of the record on line 1",
                "5 label line 'a' has no index record",
                "5 warning label lines 3 and 5 both name 'a'; lookups find the first",
            }));
}

// Cut anywhere, a help file either fails to open, fails the lookup, or gives
// the block's own lines, the last of them possibly cut short.
TEST(HelpReader, TruncatedHelpFileNeverGivesAnotherBlock) {
  TempDir dir;
  std::string source = "Intro\r\n~first\r\nLine one\r\nLine two\r\n~" +
                       std::string(70, 's') +
                       "\r\nOnly line\r\n~third\r\nLast one\r\nLast two\r\n";
  std::string whole = read_file(build_help(dir, source));
  std::vector<SourceBlock> blocks = blocks_of_source(dir / "help.txt");
  int opened_with_records = 0;
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    write_file(dir / "cut.hlp", whole.substr(0, cut));
    Result<HelpIndex> index = open_help_index(dir / "cut.hlp");
    if (!index.ok()) continue;
    if (!index.value().records.empty()) ++opened_with_records;
    for (const SourceBlock& block : blocks) {
      const HelpRecord* record = find_record(index.value(), block.name);
      if (record == nullptr) continue;
      Result<std::vector<std::string>> lines = read_block(index.value(), *record);
      if (!lines.ok()) continue;
      ASSERT_EQ(lines.value().size(), block.lines.size());
      for (std::size_t i = 0; i < block.lines.size(); ++i) {
        bool last_line_of_file = i + 1 == block.lines.size();
        if (last_line_of_file && lines.value()[i] != block.lines[i]) {
          // As it stands in the file, the cut may fall between CR and LF.
          std::string written = block.lines[i];
          if (written.back() == '\n') written.insert(written.size() - 1, 1, '\r');
          EXPECT_EQ(written.rfind(lines.value()[i], 0), 0u);
        } else {
          EXPECT_EQ(lines.value()[i], block.lines[i]);
        }
      }
    }
    for (const Finding& finding : check_help_file(index.value())) {
      EXPECT_FALSE(finding.text.empty());
    }
  }
  // The cuts inside the last line leave every record usable.
  EXPECT_GT(opened_with_records, 0);
}

TEST(HelpReader, SurvivesRandomBytes) {
  TempDir dir;
  std::mt19937 random(6);
  const std::string alphabet("+~ \r\n\x1a\0a1", 9);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    std::size_t size = random() % 300;
    for (std::size_t i = 0; i < size; ++i) bytes += alphabet[random() % alphabet.size()];
    write_file(dir / "random.hlp", bytes);
    Result<HelpIndex> index = open_help_index(dir / "random.hlp");
    if (!index.ok()) continue;
    for (const HelpRecord& record : index.value().records) {
      Result<std::vector<std::string>> lines = read_block(index.value(), record);
      if (lines.ok()) {
        EXPECT_EQ(lines.value().size(), static_cast<std::size_t>(record.count));
      }
    }
    check_help_file(index.value());
  }
}

// Help sources from a vocabulary of awkward lines: long lines, label pieces
// inside them, record-like lines, long and duplicate names, both line ends,
// lone CRs, no final line end, text behind a Ctrl-Z.
std::string random_source(std::mt19937& random) {
  const std::string names[] = {"intro",
                               "keys",
                               "a",
                               "\xE9t\xE9",
                               std::string(63, 'm'),
                               std::string(78, 'z'),
                               std::string(77, 'n') + "~"};
  auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto name = [&] { return names[pick(std::size(names))]; };
  std::string source;
  std::size_t lines = pick(25);
  for (std::size_t i = 0; i < lines; ++i) {
    switch (pick(13)) {
      case 0:
      case 1:
        source += "~" + name();
        break;
      case 2:
        source += "~ " + name() + " and more words";
        break;
      case 3:
        source += pick(2) == 1 ? "~" : "~   ";
        break;
      case 4:
        source += std::string(77 + pick(5), 'w');
        break;
      case 5:
        source += std::string(79 * (1 + pick(2)), 'v') + "~" + name();
        break;
      case 6:
        source += "+ " + name() + "  " + std::to_string(pick(40)) + "  " +
                  std::to_string(pick(9));
        break;
      case 7:
        source += "+ " + std::string(77, 'a') + "~b  5  6";
        break;
      case 8:
        source += "lone\rCR";
        break;
      case 9:
        source += "CR CR LF\r";
        break;
      case 10:
        source += std::string(pick(200), 't');
        break;
      default:
        source += "Text line " + std::to_string(i);
        break;
    }
    if (i + 1 < lines || pick(2) == 1) source += pick(3) == 0 ? "\n" : "\r\n";
  }
  if (pick(10) == 0) source += "\x1a~after\r\nnot read\r\n";
  return source;
}

TEST(HelpReader, RoundTripsGeneratedHelpSources) {
  TempDir dir;
  std::mt19937 random(20260601);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    expect_round_trip(dir, random_source(random));
    if (HasFatalFailure()) return;
  }
}

TEST(HelpReader, ShowsControlBytesOfNamesAsEscapes) {
  struct Case {
    std::string name;
    std::string shown;
  } cases[] = {
      {"\x1b]0;PWNED\x07", "\\x1b]0;PWNED\\x07"},
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("a\0b\x1f\x7f", 5), "a\\x00b\\x1f\\x7f"},
      // Only control bytes: a backslash, blanks and bytes above 0x9F stay.
      {"back\\slash \xE9t\xE9~", "back\\slash \xE9t\xE9~"},
      // C1 controls: single bytes of no UTF-8 character, and U+0080 to U+009F
      // in UTF-8, both bytes.
      {"\x9b"
       "2J\x80\x9f\xa0",
       "\\x9b2J\\x80\\x9f\xa0"},
      {"\xc2\x9b"
       "2J\xc2\x80\xc2\x9f\xc2\xa0",
       "\\xc2\\x9b2J\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
      // UTF-8 characters whose later bytes lie in 0x80 to 0x9F are no controls.
      {"\xe2\x82\xac \xc4\x80 \xf0\x9f\x98\x80",
       "\xe2\x82\xac \xc4\x80 \xf0\x9f\x98\x80"},
      // No character: an overlong form, a surrogate, a sequence cut short, one
      // past U+10FFFF; their bytes 0x80 to 0x9F are escaped.
      {"\xc1\x9b|\xed\xa0\x80|\xe2\x82|\xf4\x90\x80\x80|\xc2",
       "\xc1\\x9b|\xed\xa0\\x80|\xe2\\x82|\xf4\\x90\\x80\\x80|\xc2"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_name(c.name), c.shown);
}

TEST(HelpReader, OffersOnlyNamesThatAreClose) {
  TempDir dir;
  std::string help = build_help(dir,
                                "~intro\n~keys\n~undo\n~redo\n~Keyboard\n~introduction\n"
                                "~KEYS\n~printing\n~printer\n~print\n~intro\n");
  Result<HelpIndex> opened = open_help_index(help);
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  struct Case {
    std::string name;
    std::vector<std::string_view> close;
  } cases[] = {
      {"zzzz", {}},
      {"x", {}},
      // Case-insensitive equals first, then by distance; distinct names.
      {"Keys", {"keys", "KEYS"}},
      {"kes", {"keys", "KEYS"}},
      // A name that begins another counts as close, after the near ones.
      {"intr", {"intro", "introduction"}},
      {"printr", {"printer", "print"}},
      {"print", {"print", "printer", "printing"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(close_names(opened.value(), c.name), c.close);
  }
}

TEST(RecordAsWritten, TellsTheToolsRecordsAndTheirBeginnings) {
  const std::string written = index_record("intro", 5, 2);  // with CR LF
  const std::string line = written.substr(0, written.size() - 1);
  EXPECT_TRUE(is_record_as_written(line));
  EXPECT_TRUE(is_record_as_written(index_record("", 32767, 0).substr(0, 42)));
  EXPECT_FALSE(is_record_as_written("+ intro  5  2\r"));
  EXPECT_FALSE(is_record_as_written(line.substr(0, line.size() - 1)));
  EXPECT_FALSE(is_record_as_written(index_record("a", 40000, 2).substr(0, 42)));
  for (std::size_t cut = 1; cut <= written.size(); ++cut) {
    EXPECT_TRUE(begins_record_as_written(written.substr(0, cut))) << cut;
  }
  const std::string a_column = "+ a" + std::string(26, ' ');  // up to the start
  for (const std::string& text :
       {std::string("+a"), std::string("- "), std::string("+ a  1"), a_column + "4",
        a_column + "   03", a_column + "99999", a_column + "    5 x",
        std::string("+ a\t")}) {
    EXPECT_FALSE(begins_record_as_written(text)) << text;
  }
  EXPECT_TRUE(begins_record_as_written(a_column + "    5  32767\r"));
  // 0 is the one number whose column holds a leading zero, and only as the
  // whole number, right-justified.
  const std::string empty_block = index_record("a", 0, 0);
  for (std::size_t cut = 1; cut <= empty_block.size(); ++cut) {
    EXPECT_TRUE(begins_record_as_written(empty_block.substr(0, cut))) << cut;
  }
  EXPECT_TRUE(is_record_as_written(empty_block.substr(0, empty_block.size() - 1)));
  for (const std::string& text : {a_column + "0", a_column + "   0", a_column + "   00",
                                  a_column + "    0     0", a_column + "    0  00"}) {
    EXPECT_FALSE(begins_record_as_written(text)) << text;
  }
}

}  // namespace
}  // namespace quendral::testing
