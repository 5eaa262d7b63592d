#include "viewer/view.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/output.h"
#include "tests/test_support.h"

namespace quendral::testing {
namespace {

// Builds the help file with the tool itself, as a user would.
void build_with_tool(const TempDir& dir, std::string_view source, std::string_view help) {
  write_file(dir / "source.txt", source);
  ToolRun run = run_tool(dir.path(), "source.txt " + std::string(help) + "\n");
  ASSERT_EQ(run.status, 0) << run.output;
}

struct ViewRun {
  int status = 0;
  std::string out;
  std::string err;
};

ViewRun view(const std::vector<std::string>& arguments, bool terminal = false) {
  ViewRun run;
  Output out(terminal);
  Output err;
  run.status = run_view(arguments, out, err);
  run.out = out.text();
  run.err = err.text();
  return run;
}

// The program itself, standard output to `out_path` when given.
ViewRun run_program(const TempDir& dir, const std::vector<std::string>& arguments,
                    const std::string& out_path = "") {
  ToolRun run = run_tool(dir.path(), "",
                         {.arguments = arguments,
                          .program = Program::quendral_view,
                          .output_file = out_path});
  return {run.status, run.output, run.error};
}

TEST(QuendralView, CommandLine) {
  TempDir dir;
  build_with_tool(
      dir,
      "Intro line\r\n~first\r\nLine one\r\nLine two\r\n~second\r\nOnly line\r\n"
      "~-dash\r\n" +
          std::string(79, 'A') + "~tail\r\n",
      "good.hlp");
  build_with_tool(dir, "~a\r\none\r\n~b\r\n~a\r\ntwo\r\n", "twice.hlp");
  write_file(dir / "text.hlp", "Plain text\r\n~with a label line\r\n");
  write_file(dir / "broken.hlp", "+ a  5  1\r\n+ b  9  0\r\n~a\r\nx\r\n~b\r\n");
  const std::string good = dir / "good.hlp";
  const std::string missing = dir / "missing.hlp";
  const std::string usage = "Usage: quendral-view FILE ";
  const std::string kTryHelp = "Try 'quendral-view --help' for more information.\n";

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{good},
       kExitSuccess,
       "first                          7      2\n"
       "second                        10      1\n"
       "-dash                         12      1\n"
       "tail                          14      0\n",
       ""},
      {{good, "first"}, kExitSuccess, "Line one\nLine two\n", ""},
      {{good, "--", "-dash"}, kExitSuccess, std::string(79, 'A') + "\n", ""},
      {{good, "tail"}, kExitSuccess, "", ""},
      {{good, "secnd"},
       kExitFailure,
       "",
       "quendral-view: " + good + ": no block named 'secnd'; closest: 'second'\n"},
      {{good, "zzzz"},
       kExitFailure,
       "",
       "quendral-view: " + good + ": no block named 'zzzz'\n"},
      {{"--source", dir / "twice.hlp"},
       kExitSuccess,
       "~a\r\none\r\n~b\r\n~a\r\ntwo\r\n",
       ""},
      {{"--check", good}, kExitSuccess, "", ""},
      // Findings go to standard error, as quendral --check's do.
      {{"--check", dir / "twice.hlp"},
       kExitSuccess,
       "",
       dir / "twice.hlp" +
           ":7: warning: label lines 4 and 7 both name 'a'; lookups find the first\n"},
      // Several files: each finding names its file; one error fails the run.
      {{"--check", dir / "broken.hlp", good, dir / "text.hlp", missing},
       kExitFailure,
       "",
       dir / "broken.hlp" +
           ":1: error: block 'a' starts at line 5, but line 4 is no label line\n" +
           dir / "broken.hlp" +
           ":2: error: block 'b' starts at line 9, so its label line would be outside "
           "the file (the body is lines 3 to 5)\n" +
           dir / "broken.hlp" + ":3: error: label line 'a' has no index record\n" +
           dir / "broken.hlp" + ":5: error: label line 'b' has no index record\n" +
           dir / "text.hlp" +
           ":1: error: not a help file: line 1 is no index record, yet the file holds "
           "label lines\n" +
           "quendral-view: " + missing + ": cannot open: No such file or directory\n"},
      {{dir / "text.hlp"},
       kExitFailure,
       "",
       "quendral-view: " + dir / "text.hlp" +
           ": line 1: not a help file: line 1 is no index record, yet the file holds "
           "label lines\n"},
      {{dir / "broken.hlp", "a"},
       kExitFailure,
       "",
       "quendral-view: " + dir / "broken.hlp" +
           ": line 1: block 'a' starts at line 5, but line 4 is no label line\n"},
      {{}, kExitUsage, "", "quendral-view: missing FILE\n" + kTryHelp},
      {{"--bogus", good},
       kExitUsage,
       "",
       "quendral-view: unrecognized option '--bogus'\n" + kTryHelp},
      {{good, "first", "second"},
       kExitUsage,
       "",
       "quendral-view: too many arguments: second\n" + kTryHelp},
      {{"--source", good, "first"},
       kExitUsage,
       "",
       "quendral-view: too many arguments: first\n" + kTryHelp},
      {{"--source", "--check", good},
       kExitUsage,
       "",
       "quendral-view: --check and --source exclude each other\n" + kTryHelp},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " " + argument;
    SCOPED_TRACE("quendral-view" + shown);
    ViewRun run = view(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, with_count_of_findings(c.err));
  }
  ViewRun help = view({"--help"});
  EXPECT_EQ(help.status, kExitSuccess);
  EXPECT_EQ(help.out.rfind(usage, 0), 0u);
  EXPECT_EQ(help.err, "");
}

std::string records(int first, int records, int start, int count) {
  std::string text;
  for (int i = first; i < first + records; ++i) {
    text += index_record("t" + std::to_string(i), start, count);
  }
  return text;
}

// Files made to hurt the viewer, run through the program: each gives its
// status and exactly this on standard error, bounded by the format whatever
// the size of the file.
TEST(QuendralView, HostileFiles) {
  TempDir dir;
  build_with_tool(dir,
                  "Help for the example.\r\n~intro\r\nText.\r\n~keys\r\nF1 help.\r\n",
                  "topics.hlp");
  const std::string topics = read_file(dir / "topics.hlp");
  auto file = [&](const std::string& name, const std::string& bytes) {
    write_file(dir / name, bytes);
    return dir / name;
  };
  std::string many_records = records(0, 40000, 3, 0);
  std::string long_block = index_record("a", 3, 2) + "~a\r\n";
  for (int i = 0; i < 70000; ++i) long_block += "x\r\n";
  // Each label line's block starts on the next line, the last past 32767.
  std::string late_label = index_record("a", 3, 32767) + "~a\r\n";
  for (int i = 0; i < 32766; ++i) late_label += "text\r\n";
  late_label += "~x\r\n";
  build_with_tool(dir, "~\x1b]0;PWNED\x07\r\nHello\x1b[2J there\r\n~\x1b[2J\r\n",
                  "escape.hlp");
  const std::string escape = dir / "escape.hlp";
  std::string wide = "t";

  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    int status;
    std::string out;  // compared unless it is "-"
    std::string err;
  } cases[] = {
      {"more records than an index holds",
       {file("many.hlp", many_records + "~t0\r\n")},
       1,
       "",
       "quendral-view: " + dir / "many.hlp" +
           ": line 32768: not a help file: more than 32767 lines look like index "
           "records, more than an index can hold\n"},
      {"a start above 32767",
       {"--check", file("start.hlp", index_record("a", 480000, 1) + "~a\r\nx\r\n")},
       1,
       "",
       dir / "start.hlp" +
           ":1: error: not a help file: its index record gives a start of 480000, and no "
           "help file has a line number above 32767\n"},
      {"a start above 2^32 on line 2",
       {"--check", file("start2.hlp", index_record("a", 3, 1) +
                                          "+ b  4294967299  0\r\n~a\r\nx\r\n~b\r\n")},
       1,
       "",
       dir / "start2.hlp" +
           ":2: error: not a help file: its index record gives a start of 4294967299, "
           "and no help file has a line number above 32767\n"},
      {"a block of 70000 lines",
       {file("long.hlp", long_block), "a"},
       1,
       "",
       "quendral-view: " + dir / "long.hlp" +
           ": line 65534: not a help file: a help file with blocks ends by line 65533, "
           "since no block has more than 32767 lines\n"},
      {"a label line after 32766",
       {file("late.hlp", late_label)},
       1,
       "",
       "quendral-view: " + dir / "late.hlp" +
           ": line 32769: not a help file: a label line after line 32766, where no "
           "block can start\n"},
      {"cut inside a label line",
       {"--check", file("cut.hlp", topics.substr(0, topics.find("~intro") + 1))},
       1,
       "",
       dir / "cut.hlp" +
           ":1: error: block 'intro' starts at line 5, behind the label line of '' "
           "(line 4)\n" +
           dir / "cut.hlp" +
           ":2: error: an index record for a block at line 7, but the file ends at line "
           "4: a help file cut short\n" +
           dir / "cut.hlp" + ":4: error: label line '' has no index record\n" +
           dir / "cut.hlp" +
           ":4: warning: the last line has no line end: the help file is cut short "
           "unless its help source ended so\n"},
      {"cut before the first label line",
       {"--check", file("cut2.hlp", topics.substr(0, topics.find("~intro")))},
       1,
       "",
       dir / "cut2.hlp" +
           ":1: error: an index record for a block at line 5, but the file ends at line "
           "3: a help file cut short\n"},
      {"cut inside the first record",
       {"--check", file("cut3.hlp", topics.substr(0, 20))},
       1,
       "",
       dir / "cut3.hlp" +
           ":1: error: the file is one line without a line end that begins like an "
           "index record: a help file cut short\n"},
      {"names that drive a terminal, listed",
       {escape},
       0,
       "\\x1b]0;PWNED\\x07" + std::string(9 + 2, ' ') + "    4      1\n" + "\\x1b[2J" +
           std::string(25 - 7 + 2, ' ') + "    6      0\n",
       ""},
      {"names that drive a terminal, in messages",
       {escape, "\x1b[2"},
       1,
       "",
       "quendral-view: " + escape + ": no block named '\\x1b[2'; closest: '\\x1b[2J'\n"},
      {"a missing file",
       {dir / "none.hlp"},
       1,
       "",
       "quendral-view: " + dir / "none.hlp" +
           ": cannot open: No such file or directory\n"},
      {"a path through a file",
       {dir / "topics.hlp/x"},
       1,
       "",
       "quendral-view: " + dir / "topics.hlp/x" + ": cannot open: " + kThroughAFile +
           "\n"},
      {"a folder",
       {dir.path()},
       1,
       "",
       "quendral-view: " + dir.path() + ": cannot open: not a regular file\n"},
      {"a NUL on line 3",
       {"--check", file("nul_byte.hlp", index_record("a", 3, 2) +
                                            std::string("~a\r\nx\0y\r\nz\r\n", 12))},
       1,
       "",
       dir / "nul_byte.hlp" +
           ":3: error: not a help file: byte 49 is a NUL byte, which no "
           "help file holds\n"},
      {"a Ctrl-Z on line 4",
       {"--check", file("ctrlz.hlp", index_record("a", 3, 2) + "~a\r\nx\r\ny\x1a\r\n")},
       1,
       "",
       dir / "ctrlz.hlp" +
           ":4: error: not a help file: byte 52 is a Ctrl-Z, which no help file holds\n"},
      // Nothing after a Ctrl-Z is text: a NUL behind it is not what is wrong.
      {"a Ctrl-Z on line 4 before a NUL on line 5",
       {"--check",
        file("ctrlz_nul.hlp",
             index_record("a", 3, 3) + std::string("~a\r\nx\r\ny\x1a\r\n\0\r\n", 13))},
       1,
       "",
       dir / "ctrlz_nul.hlp" +
           ":4: error: not a help file: byte 52 is a Ctrl-Z, which no help file holds\n"},
      {"a NUL on line 4 before a Ctrl-Z on line 5",
       {"--check",
        file("nul_ctrlz.hlp",
             index_record("a", 3, 3) + std::string("~a\r\nx\r\ny\0\r\n\x1a\r\n", 13))},
       1,
       "",
       dir / "nul_ctrlz.hlp" + ":4: error: not a help file: byte 52 is a NUL byte, which "
                               "no help file holds\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewRun run = run_program(dir, c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, with_count_of_findings(c.err));
  }
}

// Every write is checked: a full device fails the run with the system's
// reason, for a few bytes as for many.
TEST(QuendralView, WriteErrorsFailWithTheSystemsReason) {
#if defined(_WIN32)
  GTEST_SKIP() << "no device on Windows that fails every write, as /dev/full does";
#else
  TempDir dir;
  std::string source = "~a\r\nshort\r\n~big\r\n";
  for (int i = 0; i < 30000; ++i) source += "A line of a large block.\r\n";
  build_with_tool(dir, source, "help.hlp");
  const std::string full = "quendral-view: write error: No space left on device\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{dir / "help.hlp", "a"},
        std::vector<std::string>{dir / "help.hlp"},
        std::vector<std::string>{dir / "help.hlp", "big"},
        std::vector<std::string>{"--source", dir / "help.hlp"},
        std::vector<std::string>{"--version"}}) {
    SCOPED_TRACE(arguments.back());
    ViewRun run = run_program(dir, arguments, "/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, full);
  }
#endif
}

// On a pipe the text of a block is the file's content, byte for byte; on a
// terminal its control bytes but tab, CR and line feed are escaped: C0, DEL
// and C1, raw or in UTF-8.
TEST(QuendralView, EscapesBlockTextOnlyOnATerminal) {
  TempDir dir;
  build_with_tool(dir,
                  "~a\r\nbell\x07 tab\t cr\r end\r\n\x1b[2J\x7f\r\n"
                  "\x9b"
                  "2J \xc2\x9b"
                  "2J \xc3\xa9\r\n",
                  "help.hlp");
  ViewRun pipe = view({dir / "help.hlp", "a"});
  EXPECT_EQ(pipe.out,
            "bell\x07 tab\t cr\r end\n\x1b[2J\x7f\n\x9b"
            "2J \xc2\x9b"
            "2J \xc3\xa9\n");
  // On a terminal, under the block's name as its title.
  ViewRun terminal = view({dir / "help.hlp", "a"}, true);
  EXPECT_EQ(
      terminal.out,
      "a\n-\nbell\\x07 tab\t cr\r end\n\\x1b[2J\\x7f\n\\x9b2J \\xc2\\x9b2J \xc3\xa9\n");
  ViewRun program = run_program(dir, {dir / "help.hlp", "a"});
  EXPECT_EQ(program.out, pipe.out);
}

// Help sources from lines that stress the format: labels, long lines, lone
// CRs, record-like lines, both line ends, a Ctrl-Z, and NUL bytes anywhere:
// at a piece's start, inside and right after a label, before a line end, on
// and around byte 79 of a long line, in the last piece.
std::string generated_source(std::mt19937& random) {
  auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string names[] = {
      "intro",  "a", "\xE9t\xE9", std::string(70, 'm'), std::string(77, 'n') + "~",
      "\x1b[1m"};
  std::string source;
  std::size_t lines = pick(20);
  for (std::size_t i = 0; i < lines; ++i) {
    switch (pick(12)) {
      case 0:
      case 1:
        source += "~" + names[pick(std::size(names))];
        break;
      case 2:
        source += std::string(70 + pick(100), 'w');
        break;
      case 3:
        source += index_record(names[pick(2)], static_cast<long>(pick(40)), 1);
        source.resize(source.size() - 2);
        break;
      case 4:
        source += "lone\rCR\r";
        break;
      case 5:
        source += std::string(79 * (1 + pick(2)), 'v') + "~b";
        break;
      case 6:
        source += "a\x1a Ctrl-Z";
        break;
      case 7:
        source += std::string(pick(81), 'u') + '\0' + (pick(2) == 0 ? "~" : "gone");
        break;
      case 8:
        source += std::string(76 + pick(5), 'x') + "~y";
        break;
      default:
        source += "Line " + std::to_string(i);
        break;
    }
    if (i + 1 < lines || pick(2) == 1) source += pick(3) == 0 ? "\n" : "\r\n";
  }
  for (std::size_t nuls = pick(4); nuls > 0; --nuls) {
    source.insert(pick(source.size() + 1), 1, '\0');
  }
  return source;
}

// The help source given back builds the same help file again, byte for byte.
TEST(QuendralView, SourceRebuildsTheSameHelpFile) {
  TempDir dir;
  std::mt19937 random(20260613);
  // Each round starts the tool twice: under Wine a start costs a good part
  // of a second, so Windows runs the first rounds only.
#if defined(_WIN32)
  constexpr int kRounds = 40;
#else
  constexpr int kRounds = 300;
#endif
  for (int round = 0; round < kRounds; ++round) {
    std::string source = generated_source(random);
    SCOPED_TRACE("round " + std::to_string(round));
    build_with_tool(dir, source, "first.hlp");
    if (HasFatalFailure()) return;
    ViewRun given = view({"--source", dir / "first.hlp"});
    ASSERT_EQ(given.status, kExitSuccess) << given.err;
    build_with_tool(dir, given.out, "again.hlp");
    if (HasFatalFailure()) return;
    ASSERT_EQ(read_file(dir / "again.hlp"), read_file(dir / "first.hlp"));
  }
}

// Where the body read in pieces gives fewer pieces or other label lines than
// the index, --source puts a NUL and a line end back where the tool cut a
// piece's text; the rest of the piece is gone and not needed.
TEST(QuendralView, SourcePutsBackTheCutsOfNulBytes) {
  TempDir dir;
  const std::string nul(1, '\0');
  const std::string cut = nul + "\r\n";
  struct Case {
    std::string what;
    std::string source;
    std::string given;
  } cases[] = {
      {"a label line joined to a cut piece", "~a\r\nx" + nul + "y\r\n~b\r\nz\r\n",
       "~a\r\nx" + cut + "~b\r\nz\r\n"},
      {"pieces of no text at the end", "~a\r\nx\r\n" + nul + "gone\r\n" + nul,
       "~a\r\nx\r\n" + cut + cut},
      {"pieces of no text before the first label line",
       nul + "\r\n" + nul + "~x\r\n~a\r\n", cut + cut + "~a\r\n"},
      {"a text one byte short of a piece, the NUL filling it",
       "~a\r\n" + std::string(78, 'x') + nul + "~b\r\n",
       "~a\r\n" + std::string(78, 'x') + nul + "~b\r\n"},
      {"a NUL as byte 79, its line feed a piece of its own",
       "~a\r\n" + std::string(78, 'x') + nul + "\r\n~b\r\n",
       "~a\r\n" + std::string(78, 'x') + "\r\n" + cut + "~b\r\n"},
      {"a label name cut short", "~ab" + nul + "\r\ncd\r\n", "~ab" + cut + "cd\r\n"},
      {"a tilde at byte 80 of a joined line, without blocks",
       "a" + nul + std::string(77, 'z') + std::string(78, 'w') + "~q\r\n",
       "a" + std::string(77, 'w') + nul + "w~q\r\n"},
      {"no NUL: the body as it is", kWorkedSource, kWorkedSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build_with_tool(dir, c.source, "first.hlp");
    ViewRun given = view({"--source", dir / "first.hlp"});
    EXPECT_EQ(given.status, kExitSuccess) << given.err;
    EXPECT_EQ(given.out, c.given);
    build_with_tool(dir, given.out, "again.hlp");
    EXPECT_EQ(read_file(dir / "again.hlp"), read_file(dir / "first.hlp"));
  }
}

// A file whose index no reading of its body gives (here a count below the
// body's pieces, which no NUL can make) still has its body written back,
// with an error: the source would build another help file.
TEST(QuendralView, SourceOfAMismatchedIndexSaysSo) {
  TempDir dir;
  write_file(dir / "broken.hlp", index_record("a", 3, 0) + "~a\r\nx\r\n");
  ViewRun run = view({"--source", dir / "broken.hlp"});
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_EQ(run.out, "~a\r\nx\r\n");
  EXPECT_EQ(run.err, "quendral-view: " + dir / "broken.hlp" +
                         ": no help source builds this file byte for byte: the help "
                         "source written builds another help file\n");
}

// --source succeeds only with a source that builds the file byte for byte,
// and what it refuses, --check does not pass in silence: layouts that
// quendral never writes are warnings, each at its first line.
TEST(QuendralView, SourceAndCheckAgreeOnLayoutsQuendralNeverWrites) {
  TempDir dir;
  build_with_tool(dir, "~a\r\nx\r\n~b\r\n", "built.hlp");
  const std::string built = read_file(dir / "built.hlp");
  const std::size_t second = built.find('\n') + 1;
  const std::size_t body = built.find('\n', second) + 1;
  const std::string swapped =
      built.substr(second, body - second) + built.substr(0, second) + built.substr(body);
  std::string bare_in_body = built;
  bare_in_body.erase(bare_in_body.find("x\r\n") + 1, 1);
  std::string bare_record = built;
  bare_record.erase(built.find('\n') - 1, 1);
  // A body line that reads as a record, right after the index.
  build_with_tool(dir, "+ x 1 1\r\n~a\r\n", "record_like.hlp");
  std::string bare_record_like = read_file(dir / "record_like.hlp");
  bare_record_like.erase(bare_record_like.find("1 1\r") + 3, 1);
  build_with_tool(dir,
                  "~a\r\n" + std::string(78, 'x') + "\r\n" + std::string(79, 'y') +
                      "\r\n" + std::string(80, 'z') + "\r\n",
                  "full_pieces.hlp");
  const std::string no_source =
      "1: warning: no help source builds this file byte for "
      "byte, so --source fails\n";
  struct Case {
    const char* what;
    std::string file;
    bool rebuilds;
    std::string findings;  // each line after "FILE:"
  } cases[] = {
      {"as built", built, true, ""},
      {"whole pieces ending in CR and their line feeds",
       read_file(dir / "full_pieces.hlp"), true, ""},
      {"without blocks, CR LF throughout", "plain\r\nline\r\n", true, ""},
      {"single blanks between the columns", "+ a 3 1\r\n~a\r\nx\r\n", false,
       no_source + "1: warning: the record of 'a' is not laid out as quendral writes "
                   "records\n"},
      {"a record ended by a line feed alone", bare_record, false,
       no_source + "1: warning: the record of 'a' is not laid out as quendral writes "
                   "records\n"},
      {"records out of the order of their blocks", swapped, false,
       no_source + "2: warning: block 'a' does not follow the block of the record "
                   "before; quendral writes the records in the order of their blocks\n"},
      {"a body line ended by a line feed alone", bare_in_body, false,
       no_source + "4: warning: a line feed without a CR ends this line; quendral ends "
                   "every line with CR LF\n"},
      {"a body line like a record ended by a line feed alone", bare_record_like, false,
       no_source + "2: warning: a line feed without a CR ends this line; quendral ends "
                   "every line with CR LF\n"},
      {"without blocks, a line feed alone", "plain\nline\r\n", false,
       no_source + "1: warning: a line feed without a CR ends this line; quendral ends "
                   "every line with CR LF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "given.hlp", c.file);
    ViewRun source = run_program(dir, {"--source", dir / "given.hlp"});
    EXPECT_EQ(source.status, c.rebuilds ? kExitSuccess : kExitFailure) << source.err;
    if (c.rebuilds) {
      build_with_tool(dir, source.out, "again.hlp");
      EXPECT_EQ(read_file(dir / "again.hlp"), c.file);
    }
    ViewRun check = run_program(dir, {"--check", dir / "given.hlp"});
    EXPECT_EQ(check.status, kExitSuccess);
    std::string expected;
    for (std::size_t at = 0; at < c.findings.size();) {
      std::size_t end = c.findings.find('\n', at) + 1;
      expected += dir / "given.hlp" + ":" + c.findings.substr(at, end - at);
      at = end;
    }
    EXPECT_EQ(check.err, with_count_of_findings(expected));
    EXPECT_EQ(check.out, "");
  }
}

// Cut at every byte, a built help file gives --check a finding: an error,
// except inside the last line, where the cut file is also what the tool
// builds from a source whose last line ends there without a line end; that
// gets a warning.
// The last block runs to the end of the file: a count that reaches the last
// line exactly is sound, one more or one fewer is not.
TEST(QuendralView, CheckCountsTheLastBlockToTheLastLine) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string source;
    std::string findings;  // after "FILE:"
  } cases[] = {
      {"lines to the last", "~a\r\nx\r\n~b\r\ny\r\nz\r\n", ""},
      {"no lines, the label line last", "~a\r\nx\r\n~b\r\n", ""},
      {"one block, one line", "~a\r\nx\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build_with_tool(dir, c.source, "built.hlp");
    ViewRun sound = run_program(dir, {"--check", dir / "built.hlp"});
    EXPECT_EQ(sound.status, kExitSuccess);
    EXPECT_EQ(sound.err, "");
    // The same file with the last record's count one off either way.
    const std::string built = read_file(dir / "built.hlp");
    std::size_t record_end = built.rfind("\r\n+ ");
    record_end = built.find('\r', record_end == std::string::npos ? 0 : record_end + 2);
    const std::size_t count_at = built.find_last_of(' ', record_end) + 1;
    const int count = std::stoi(built.substr(count_at, record_end - count_at));
    for (int other : {count + 1, count - 1}) {
      if (other < 0) continue;
      std::string off = built;
      std::string digits = std::to_string(other);
      off.replace(record_end - digits.size(), digits.size(), digits);
      if (digits.size() < std::to_string(count).size()) off[record_end - 2] = ' ';
      write_file(dir / "off.hlp", off);
      ViewRun run = run_program(dir, {"--check", dir / "off.hlp"});
      EXPECT_EQ(run.status, kExitFailure) << other;
      EXPECT_NE(run.err.find(" has count " + digits + ", but its label line"),
                std::string::npos)
          << run.err;
    }
  }
}

TEST(QuendralView, CheckReportsEveryCut) {
  TempDir dir;
  const std::string sources[] = {
      "Help for the QUENDRAL example viewer.\n~intro\nQUENDRAL turns a help source "
      "into a help file.\nEach block starts at a label line.\n~keys\nF1     Show this "
      "help.\nEsc    Leave the viewer.\n",
      "~" + std::string(77, 'n') + "~\r\n" + std::string(150, 'L') + "\r\n~\r\n~" +
          std::string(30, 'p') + "\r\n~empty\r\n~last\r\nthe end",
      "+ " + std::string(77, 'a') + "~b  5  6\r\nlone\rCR\r\n~x\r\n\r\n~y\r\nz\r\n",
  };
  for (const std::string& source : sources) {
    build_with_tool(dir, source, "whole.hlp");
    const std::string whole = read_file(dir / "whole.hlp");
    ASSERT_EQ(view({"--check", dir / "whole.hlp"}).status, kExitSuccess);
    std::size_t last_line = whole.rfind('\n', whole.size() - 2) + 1;
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + " of " +
                   std::to_string(whole.size()));
      write_file(dir / "cut.hlp", whole.substr(0, cut));
      ViewRun run = view({"--check", dir / "cut.hlp"});
      EXPECT_NE(run.err, "");
      if (cut <= last_line) {
        EXPECT_EQ(run.status, kExitFailure) << run.err;
      }
    }
  }
}

}  // namespace
}  // namespace quendral::testing
