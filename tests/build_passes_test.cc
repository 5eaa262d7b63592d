// The index and body passes: whole help files from help sources, at several
// block and holding area sizes, checked against fixed bytes and by reading
// generated help files back in line pieces.
#include "helpfile/build_passes.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#endif

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "helpfile/census.h"
#include "helpfile/help_file.h"
#include "helpsource/help_source.h"
#include "helpsource/label.h"
#include "tests/test_support.h"

namespace quendral::testing {
namespace {

using namespace std::string_literals;

struct Sizes {
  std::size_t block;
  std::size_t hold;
};

const Sizes kSizes[] = {{1, 1}, {2, 3}, {3, 2}, {7, 512}, {512, 1}, {512, 512}};

const std::string kProgress =
    "\r\nRewinding input file..\r\nWriting output file header info..."
    "\r\nRewinding input file..\r\nWriting output file help text...";

// The progress calls as the console would show them.
struct ProgressLog final : BuildProgress {
  std::string said;
  void rewinding() override { said += "\r\nRewinding input file.."; }
  void counting_labels() override { said += "\r\nCounting Labels.."; }
  void writing_index() override { said += "\r\nWriting output file header info..."; }
  void writing_body() override { said += "\r\nWriting output file help text..."; }
};

struct Built {
  std::string help_file;
  std::string console;
  bool read_ok = false;
};

// Runs the census and the writing steps as the dialogue does.
Built build(std::string_view source_bytes, Sizes sizes) {
  TempDir dir;
  write_file(dir / "source", source_bytes);
  std::optional<HelpSource> source = HelpSource::open(dir / "source", sizes.block);
  if (!source) throw std::runtime_error("cannot open the help source");
  std::optional<HelpFile> help =
      open_help_file(dir / "help", source->identity(), sizes.hold);
  if (!help) throw std::runtime_error("cannot open the help file");
  Built built;
  ProgressLog progress;
  source->rewind();
  Census census = count_labels(*source);
  EXPECT_TRUE(census.fits);
  built.read_ok =
      write_help_file(*source, census, *help, progress) == BuildOutcome::written;
  source->close();
  EXPECT_TRUE(close_help_file(*help));
  built.help_file = read_file(dir / "help");
  built.console = progress.said;
  return built;
}

TEST(BuildPasses, WorkedExample) {
  const std::string source =
      "Intro line\r\n~first\r\nLine one\r\nLine two\r\n~second\r\nOnly line\r\n";
  const std::string expected =
      "+ first                          5      2\r\n"
      "+ second                         8      1\r\n"
      "Intro line\r\n~first\r\nLine one\r\nLine two\r\n~second\r\nOnly line\r\n";
  ASSERT_EQ(source.size(), 60u);
  ASSERT_EQ(expected.size(), 146u);
  for (Sizes sizes : kSizes) {
    Built built = build(source, sizes);
    EXPECT_EQ(built.help_file, expected) << sizes.block << "/" << sizes.hold;
    EXPECT_EQ(built.console, kProgress);
    EXPECT_TRUE(built.read_ok);
  }
}

struct Record {
  std::string name;
  int start;
  int count;
};

struct EdgeCase {
  const char* what;
  std::string source;
  std::vector<Record> records;
  std::string body;
};

const std::string k79(79, 'q');
const std::string k100(100, 'h');

const EdgeCase kEdgeCases[] = {
    {"empty source", "", {}, ""},
    {"no labels", "just\r\ntext\r\n", {}, "just\r\ntext\r\n"},
    {"text before the first label", "pre\n~a\nx\n", {{"a", 4, 1}}, "pre\r\n~a\r\nx\r\n"},
    {"adjacent labels",
     "~alpha\r\n~beta\r\ntext\r\n",
     {{"alpha", 4, 0}, {"beta", 5, 1}},
     "~alpha\r\n~beta\r\ntext\r\n"},
    {"100-character line",
     "~long\r\n" + k100 + "\r\ntext\r\n",
     {{"long", 3, 3}},
     "~long\r\n" + k100 + "\r\ntext\r\n"},
    {"line of exactly 79",
     "~x\r\n" + k79 + "\r\n~y\r\n",
     {{"x", 4, 2}, {"y", 7, 0}},
     "~x\r\n" + k79 + "\r\n~y\r\n"},
    {"no final line end", "~a\r\ntext", {{"a", 3, 1}}, "~a\r\ntext"},
    {"label last, line end",
     "~a\r\ntext\r\n~b\r\n",
     {{"a", 4, 1}, {"b", 6, 0}},
     "~a\r\ntext\r\n~b\r\n"},
    {"label last, no line end",
     "~a\r\ntext\r\n~b",
     {{"a", 4, 1}, {"b", 6, 0}},
     "~a\r\ntext\r\n~b"},
    {"tilde-only label", "~\r\ntext\r\n", {{"", 3, 1}}, "~\r\ntext\r\n"},
    {"tilde and blanks only", "~  \t\r\ntext\r\n", {{"", 3, 1}}, "~  \t\r\ntext\r\n"},
    {"Ctrl-Z after a line",
     "~a\r\ntext\r\n\x1a~b\r\nmore\r\n",
     {{"a", 3, 1}},
     "~a\r\ntext\r\n"},
    {"Ctrl-Z mid-line", "~a\r\nte\x1axt\r\n~b\r\n", {{"a", 3, 1}}, "~a\r\nte"},
    {"tilde continues a long line",
     "~a\r\n" + k79 + "~b\r\ntext\r\n",
     {{"a", 4, 1}, {"b", 6, 1}},
     "~a\r\n" + k79 + "~b\r\ntext\r\n"},
    {"line feeds alone",
     "Intro line\n~first\nLine one\nLine two\n~second\nOnly line\n",
     {{"first", 5, 2}, {"second", 8, 1}},
     "Intro line\r\n~first\r\nLine one\r\nLine two\r\n~second\r\nOnly line\r\n"},
    {"duplicate names",
     "~a\nx\n~a\ny\nz\n",
     {{"a", 4, 1}, {"a", 6, 2}},
     "~a\r\nx\r\n~a\r\ny\r\nz\r\n"},
    {"NUL in a body line", "~a\r\nab\0cd\r\nef\r\n"s, {{"a", 3, 2}}, "~a\r\nabef\r\n"},
    {"NUL first in a piece", "~a\r\n\0~b\r\n"s, {{"a", 3, 1}}, "~a\r\n"},
    {"NUL in a label line", "~ab\0cd\r\nx\r\n"s, {{"ab", 3, 1}}, "~abx\r\n"},
    {"lone CR and CR CR LF",
     "~a\r\nx\ry\r\nz\r\r\n",
     {{"a", 3, 2}},
     "~a\r\nx\ry\r\nz\r\r\n"},
    {"name of 30 and trailing words",
     "~abcdefghijklmnopqrstuvwxyz0123 more words\r\nx\r\n",
     {{"abcdefghijklmnopqrstuvwxyz0123", 3, 1}},
     "~abcdefghijklmnopqrstuvwxyz0123 more words\r\nx\r\n"},
    {"name cut at 78",
     "~" + k100 + "\r\nx\r\n",
     {{std::string(78, 'h'), 3, 2}},
     "~" + k100 + "\r\nx\r\n"},
    {"bytes 128 to 255",
     "~\x80\xff\r\n\xe9t\xe9\r\n",
     {{"\x80\xff", 3, 1}},
     "~\x80\xff\r\n\xe9t\xe9\r\n"},
};

TEST(BuildPasses, EdgeCases) {
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(c.what);
    std::string expected;
    for (const Record& r : c.records) expected += index_record(r.name, r.start, r.count);
    expected += c.body;
    for (Sizes sizes : kSizes) {
      Built built = build(c.source, sizes);
      EXPECT_EQ(built.help_file, expected) << sizes.block << "/" << sizes.hold;
      EXPECT_TRUE(built.read_ok);
    }
  }
}

// A read failure in the census: the writing steps are not run and nothing is
// written.
TEST(BuildPasses, FailedReadStopsTheBuild) {
#if defined(_WIN32)
  GTEST_SKIP() << "a folder opened for reading, whose reads fail, needs open(2)";
#else
  TempDir dir;
  FileHandle directory(::open(dir.path().c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(directory.is_open());
  HelpSource source = HelpSource::over(std::move(directory));
  std::optional<HelpFile> help = open_help_file(dir / "help", std::nullopt);
  ASSERT_TRUE(help);
  ProgressLog progress;
  EXPECT_EQ(build_help_file(source, *help, progress), BuildOutcome::source_unreadable);
  EXPECT_EQ(progress.said, "\r\nRewinding input file..\r\nCounting Labels..");
  EXPECT_TRUE(close_help_file(*help));
  EXPECT_EQ(read_file(dir / "help"), "");
#endif
}

// A source that cannot be read is not one without label lines: the census
// says nothing about what it never saw.
TEST(BuildPasses, UnreadSourceHasNoFindings) {
  struct Findings final : BuildProgress {
    std::vector<DiagnosticKind> kinds;
    bool wants_diagnostics() const override { return true; }
    void found(const Diagnostic& diagnostic) override {
      kinds.push_back(diagnostic.kind);
    }
  };
  for (std::size_t block_size : {1, 3, 64}) {
    SCOPED_TRACE(block_size);
    HelpSource source = HelpSource::over(MemoryBytes{"plain\n", 0, 0}, block_size);
    Findings findings;
    count_labels(source, &findings);
    EXPECT_TRUE(source.read_failed());
    EXPECT_TRUE(findings.kinds.empty());
  }
}

struct ParsedRecord {
  std::string name;
  long start = 0;
  long count = 0;
};

// Reads the help file back the way a help viewer would: in line pieces of at
// most 79 bytes, CR LF read as LF.
std::vector<std::string> pieces_of_file(const std::string& path) {
  std::optional<HelpSource> help = HelpSource::open(path);
  if (!help) throw std::runtime_error("cannot read back " + path);
  std::vector<std::string> pieces;
  LineBuffer line;
  while (help->read_piece(line)) pieces.emplace_back(piece_text(line));
  return pieces;
}

// Generated help sources: the help file is the model's, and what the index
// says must be where a reader of the help file finds it. The names stay
// within 62 bytes and no NUL is generated, the conditions under which piece
// numbers of the help file are line numbers.
TEST(BuildPasses, IndexPointsAtEveryBlockOfGeneratedSources) {
  const std::uint32_t kSeed = 20260211;
  LabelledSourceGenerator generator(kSeed);
  TempDir dir;
  // Each run makes, writes and reads back files: under Wine each of those
  // calls costs a trip to the Wine server, so Windows runs the first ones.
#if defined(_WIN32)
  constexpr int kRuns = 120;
#else
  constexpr int kRuns = 600;
#endif
  for (int run = 0; run < kRuns; ++run) {
    std::string source = generator.source();
    Sizes sizes = kSizes[static_cast<std::size_t>(run) % std::size(kSizes)];
    SCOPED_TRACE("seed " + std::to_string(kSeed) + ", source " + std::to_string(run) +
                 ": " + ::testing::PrintToString(source));
    Built built = build(source, sizes);
    ASSERT_TRUE(built.read_ok);
    EXPECT_EQ(built.help_file, model_help_file(source).help_file());

    std::string body = with_crlf(text_of(source));
    ASSERT_GE(built.help_file.size(), body.size());
    ASSERT_EQ(built.help_file.substr(built.help_file.size() - body.size()), body);

    write_file(dir / "help", built.help_file);
    std::vector<std::string> pieces = pieces_of_file(dir / "help");
    // Every line of the index is one piece, so the index takes lines 1 to L.
    std::vector<ParsedRecord> records;
    std::size_t index_bytes = built.help_file.size() - body.size();
    std::size_t taken = 0;
    for (const std::string& piece : pieces) {
      if (taken == index_bytes) break;
      ASSERT_EQ(piece.back(), '\n');
      ASSERT_EQ(piece.substr(0, 2), "+ ");
      ASSERT_GE(piece.size(), 2u + 25 + 14 + 1);
      std::string name = piece.substr(2, piece.size() - 2 - 15);
      name.erase(name.find_last_not_of(' ') + 1);
      records.push_back({name, std::stol(piece.substr(piece.size() - 13, 5)),
                         std::stol(piece.substr(piece.size() - 6, 5))});
      taken += piece.size() + 1;  // its LF was CR LF
    }
    ASSERT_EQ(taken, index_bytes);

    // Line n of the help file is pieces[n - 1]. The body's label lines are
    // exactly the lines before each record's start, in order, and each block
    // runs to the next label line or the end.
    std::vector<long> label_lines;
    for (std::size_t i = records.size(); i < pieces.size(); ++i) {
      if (!pieces[i].empty() && pieces[i][0] == '~') label_lines.push_back(long(i) + 1);
    }
    ASSERT_EQ(label_lines.size(), records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
      SCOPED_TRACE("record " + std::to_string(k));
      const ParsedRecord& r = records[k];
      EXPECT_EQ(r.start, label_lines[k] + 1);
      long block_end =
          k + 1 < records.size() ? label_lines[k + 1] : long(pieces.size()) + 1;
      EXPECT_EQ(r.count, block_end - r.start);
      LineBuffer label_line;
      NameBuffer name;
      const std::string& piece = pieces[static_cast<std::size_t>(label_lines[k]) - 1];
      std::copy(piece.begin(), piece.end(), label_line.begin());
      label_line[piece.size()] = '\0';
      EXPECT_EQ(label_name_of(label_line, name), r.name);
    }
  }
}

}  // namespace
}  // namespace quendral::testing
