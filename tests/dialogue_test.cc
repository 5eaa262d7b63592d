// Whole runs of the built tool: piped standard input, standard output and
// the files left behind compared byte for byte.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace quendral::testing {
namespace {

using namespace std::string_literals;

// Each message starts on a new line with CR LF, like the prompts. The same-name refusal applies
// when the output answer is the input's own text. The same-file refusal applies when another name
// reaches the same file, such as "./", a hard link or a symbolic link.
const std::string kSameName = "\r\nInput and output can't be same name";
const std::string kSameFile = "\r\nInput and output can't be same file";
// A run whose standard input runs out before a needed name ends with this message and status 1.
// The message carries its own closing blank line in place of kEnd.
const std::string kInputEnded = "\r\nInput ended before a file name was given.\r\n\r\n";
// Closes every run's output, after "Finished." or after a failure that ends the run.
const std::string kEnd = "\r\n\r\n";

// The name is shown whole between the brackets, even when it is 100 bytes long or holds a NUL.
std::string not_found(const std::string& name) {
  return "\r\nFile [ " + name + " ] not found.";
}

// Used for output answers the tool refuses to open for writing: a read-only file, a directory, a
// path through a missing directory, or a name with a NUL. After this message the prompt is asked
// again.
std::string not_created(const std::string& name) {
  return "\r\nFile [ " + name + " ] could not be created.";
}

// Covers the census only. For example, counted(2) ends with "Total help labels = 2", as in the
// worked example. On its own it is the output of runs that fail right after counting.
std::string counted(int labels) {
  return "\r\nRewinding input file..\r\nCounting Labels..\r\nTotal help labels = " +
         std::to_string(labels);
}

// Covers the two passes that follow the census, up to "Closing Files..". Failures to write the
// help file are reported after all of it.
const std::string kWritingSteps =
    "\r\nRewinding input file..\r\nWriting output file header info..."
    "\r\nRewinding input file..\r\nWriting output file help text...\r\nClosing Files..";

// The full tail of a successful build. For example, built(0) is what a source without label lines
// produces.
std::string built(int labels) {
  return counted(labels) + kWritingSteps + "\r\nFinished." + kEnd;
}

// Describes one whole run of the tool. Fields left out keep their defaults, so most cases name
// only their answers, their expected output and the files to check.
struct DialogueCase {
  const char* what;
  // check writes TOPICS.TXT before calling setup, so setup can link to it or place other files
  // beside it.
  std::function<void(const TempDir&)> setup = {};  // TOPICS.TXT is always there
  std::string input = {};
  // Passed to run_tool unchanged. The cases set a umask or a file size limit through it.
  ToolSetting setting = {};
  std::string after_banner;
  int status = 0;
  // Files the run must leave: their bytes, or nullopt for no such file.
  std::vector<std::pair<std::string, std::optional<std::string>>> files = {};
  // Why a case is POSIX's alone; nullptr for one that runs everywhere.
  const char* posix_only = nullptr;
};

// Help files here run to hundreds of kilobytes, too big for a diff of the
// whole: tells where they part.
::testing::AssertionResult same_bytes(const std::string& actual,
                                      const std::string& expected) {
  // Identical strings return success at once, so the search below runs only on failure.
  if (actual == expected) return ::testing::AssertionSuccess();
  // Finds the first differing byte. If one string is a prefix of the other, this is the shorter
  // length; "abc" against "abd" gives 2.
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // The 80 bytes shown start up to 40 bytes before the difference. For example, at 100 gives from
  // 60, which shows bytes 60 to 139. Because from never exceeds either size, substr cannot throw.
  std::size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size()
         << " were expected, first "
         << "difference at byte " << at << ":\n  actual   "
         << ::testing::PrintToString(actual.substr(from, 80)) << "\n  expected "
         << ::testing::PrintToString(expected.substr(from, 80));
}

// Runs one case in a fresh directory and checks the output, the status, the source and the named
// files.
void check(const DialogueCase& c) {
  // Returns without running the case when left_out_here says so for its posix_only reason.
  if (left_out_here(c.what, c.posix_only)) return;
  SCOPED_TRACE(c.what);
  TempDir dir;
  // TOPICS.TXT is written before setup so that hard and symbolic links made in setup have a
  // target.
  write_file(dir / "TOPICS.TXT", kWorkedSource);
  if (c.setup) c.setup(dir);
  // The case's answers are the tool's whole standard input.
  ToolRun run = run_tool(dir.path(), c.input, c.setting);
  EXPECT_EQ(run.output, banner_output() + c.after_banner);
  EXPECT_EQ(run.status, c.status);
  // No run may alter the help source, not even one that refuses it as an output or reaches it
  // through a link.
  EXPECT_EQ(read_file(dir / "TOPICS.TXT"), kWorkedSource)
      << "the help source was changed";
  // An empty list means the tool left no hidden file, on success or failure.
  EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{})
      << "a temporary file was left behind";
  for (const auto& [name, bytes] : c.files) {
    if (!bytes) {
      EXPECT_FALSE(file_exists(dir / name)) << name << " should not exist";
    } else if (!file_exists(dir / name)) {
      ADD_FAILURE() << name << " is missing";
    } else {
      // same_bytes reports the first difference with its surrounding bytes, instead of dumping
      // both files whole.
      EXPECT_TRUE(same_bytes(read_file(dir / name), *bytes)) << name;
    }
  }
}

// Name and bytes are captured by value because the lambda is kept in a case and runs after this
// call returns.
std::function<void(const TempDir&)> with_file(const std::string& name,
                                              const std::string& bytes) {
  return [name, bytes](const TempDir& dir) { write_file(dir / name, bytes); };
}

// The console worked example, typed line by line.
TEST(Dialogue, WorkedExample) {
  // Answers come one per line with CR LF ends. The run meets a missing file, then the same name
  // given as output, before it builds.
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kWorkedSource);
  ToolRun run =
      run_tool(dir.path(), "MISSING.TXT\r\nTOPICS.TXT\r\nTOPICS.TXT\r\nTOPICS.OUT\r\n");
  // Standard output holds no echo of the typed answers: each prompt is followed directly by the
  // next message.
  EXPECT_EQ(run.output, banner_output() +
                            "\r\nWhat is the complete input file path and name? "
                            "\r\nFile [ MISSING.TXT ] not found."
                            "\r\nWhat is the complete input file path and name? "
                            "\r\nWhat output file name do you want? "
                            "\r\nInput and output can't be same name"
                            "\r\nWhat output file name do you want? "
                            "\r\nRewinding input file.."
                            "\r\nCounting Labels.."
                            "\r\nTotal help labels = 2"
                            "\r\nRewinding input file.."
                            "\r\nWriting output file header info..."
                            "\r\nRewinding input file.."
                            "\r\nWriting output file help text..."
                            "\r\nClosing Files.."
                            "\r\nFinished."
                            "\r\n\r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(dir / "TOPICS.OUT"), kWorkedHelp);
  // Pins the size of the shared expected help file for this two-label source.
  EXPECT_EQ(kWorkedHelp.size(), 146u);
}

// hard true makes a hard link through make_hard_link. hard false makes a symbolic link, which is
// only done on POSIX; the cases using it there are marked kNeedsSymlink.
std::function<void(const TempDir&)> with_link(bool hard, const std::string& name) {
  return [hard, name](const TempDir& dir) {
    if (hard) {
      ASSERT_TRUE(make_hard_link(dir / "TOPICS.TXT", dir / name));
      // Returning here keeps a hard-link setup from also trying to make a symbolic link.
      return;
    }
#if !defined(_WIN32)
    // The target is relative, so it resolves to the TOPICS.TXT in the link's own directory.
    ASSERT_EQ(::symlink("TOPICS.TXT", (dir / name).c_str()), 0);
#endif
  };
}

// The directory is refused both as input (not found) and as output (could not be created).
std::function<void(const TempDir&)> with_folder(const std::string& name) {
  return [name](const TempDir& dir) {
    ASSERT_TRUE(std::filesystem::create_directory(dir / name));
  };
}

// The output when both first answers are taken: each prompt once, then the build of the two-label
// source.
const std::string kBuilt2 = kAskInput + kAskOutput + built(2);

// Answers are words separated by any white space, not whole lines. After a refusal, the next word
// answers the prompt that is asked again.
TEST(Dialogue, AnswersAndRefusals) {
  // A 100-byte name checks that names are neither cut short nor truncated when shown.
  const std::string long_name(100, 'm');
  std::vector<DialogueCase> cases = {
      {.what = "two words on one line",
       .input = "TOPICS.TXT TOPICS.OUT\n",
       .after_banner = kBuilt2,
       .files = {{"TOPICS.OUT", kWorkedHelp}}},
      {.what = "blanks and empty lines before names",
       .input = " \t\n\r\n\n  TOPICS.TXT\n\n\v\f \t TOPICS.OUT\r\n",
       .after_banner = kBuilt2,
       .files = {{"TOPICS.OUT", kWorkedHelp}}},
      {.what = "missing file, then the second word of its line",
       .input = "MISSING.TXT TOPICS.TXT\nTOPICS.OUT\n",
       .after_banner = kAskInput + not_found("MISSING.TXT") + kBuilt2,
       .files = {{"TOPICS.OUT", kWorkedHelp}}},
      {.what = "no final line end",
       .input = "TOPICS.TXT TOPICS.OUT",
       .after_banner = kBuilt2,
       .files = {{"TOPICS.OUT", kWorkedHelp}}},
      {.what = "input ends at the input prompt",
       .input = "",
       .after_banner = kAskInput + kInputEnded,
       .status = 1},
      {.what = "only white space at the input prompt",
       .input = " \n\t\r\n\v",
       .after_banner = kAskInput + kInputEnded,
       .status = 1},
      {.what = "input ends after a missing file",
       .input = "MISSING.TXT\n",
       .after_banner = kAskInput + not_found("MISSING.TXT") + kAskInput + kInputEnded,
       .status = 1},
      {.what = "input ends at the output prompt",
       .input = "TOPICS.TXT\n",
       .after_banner = kAskInput + kAskOutput + kInputEnded,
       .status = 1,
       .files = {{"TOPICS.OUT", std::nullopt}}},
      {.what = "Ctrl-Z ends the input",
       .input = "TOPICS.TXT\r\n\x1aTOPICS.OUT\r\n",
       .after_banner = kAskInput + kAskOutput + kInputEnded,
       .status = 1,
       .files = {{"TOPICS.OUT", std::nullopt}}},
      {.what = "input ends after the same name",
       .input = "TOPICS.TXT TOPICS.TXT",
       .after_banner = kAskInput + kAskOutput + kSameName + kAskOutput + kInputEnded,
       .status = 1},
      {.what = "same name",
       .input = "TOPICS.TXT TOPICS.TXT TOPICS.OUT\n",
       .after_banner = kAskInput + kAskOutput + kSameName + kAskOutput + built(2),
       .files = {{"TOPICS.OUT", kWorkedHelp}}},
      {.what = "other letter case is another name",
       .input = "TOPICS.TXT topics.txt\n",
       .after_banner = kBuilt2,
       .files = {{"topics.txt", kWorkedHelp}},
       .posix_only = "letter case makes no other name on Windows "
                     "(Windows.LetterCaseReachesTheSameFile)"},
      {.what = "same file through ./",
       .input = "TOPICS.TXT ./TOPICS.TXT TOPICS.OUT\n",
       .after_banner = kAskInput + kAskOutput + kSameFile + kAskOutput + built(2),
       .files = {{"TOPICS.OUT", kWorkedHelp}}},
      {.what = "same file through a hard link",
       .setup = with_link(true, "HARD.TXT"),
       .input = "TOPICS.TXT HARD.TXT TOPICS.OUT\n",
       .after_banner = kAskInput + kAskOutput + kSameFile + kAskOutput + built(2),
       .files = {{"HARD.TXT", kWorkedSource}, {"TOPICS.OUT", kWorkedHelp}}},
      {.what = "same file through a symbolic link",
       .setup = with_link(false, "SOFT.TXT"),
       .input = "TOPICS.TXT SOFT.TXT TOPICS.OUT\n",
       .after_banner = kAskInput + kAskOutput + kSameFile + kAskOutput + built(2),
       .files = {{"TOPICS.OUT", kWorkedHelp}},
       .posix_only = kNeedsSymlink},
      {.what = "help source through a symbolic link, output its real name",
       .setup = with_link(false, "SOFT.TXT"),
       .input = "SOFT.TXT TOPICS.TXT TOPICS.OUT\n",
       .after_banner = kAskInput + kAskOutput + kSameFile + kAskOutput + built(2),
       .files = {{"TOPICS.OUT", kWorkedHelp}},
       .posix_only = kNeedsSymlink},
      // Root may open any file for writing; the tool must still keep this one.
      {.what = "read-only output",
       .setup =
           [](const TempDir& dir) {
             // This content must survive, since the read-only file is refused as output.
             write_file(dir / "RO.OUT", "keep me\r\n");
             // If the root user runs this test it could still write the file, so the expected
             // refusal shows that the tool checks the permissions itself.
             ASSERT_TRUE(make_read_only(dir / "RO.OUT"));
           },
       .input = "TOPICS.TXT RO.OUT TOPICS.OUT\n",
       .after_banner =
           kAskInput + kAskOutput + not_created("RO.OUT") + kAskOutput + built(2),
       .files = {{"RO.OUT", "keep me\r\n"}, {"TOPICS.OUT", kWorkedHelp}}},
      {.what = "directory as input",
       .setup = with_folder("DIR"),
       .input = "DIR TOPICS.TXT TOPICS.OUT\n",
       .after_banner = kAskInput + not_found("DIR") + kBuilt2,
       .files = {{"TOPICS.OUT", kWorkedHelp}}},
      {.what = "directory as output",
       .setup = with_folder("DIR"),
       .input = "TOPICS.TXT DIR TOPICS.OUT\n",
       .after_banner =
           kAskInput + kAskOutput + not_created("DIR") + kAskOutput + built(2),
       .files = {{"TOPICS.OUT", kWorkedHelp}}},
      {.what = "output in a missing directory",
       .input = "TOPICS.TXT NODIR/X.OUT TOPICS.OUT\n",
       .after_banner =
           kAskInput + kAskOutput + not_created("NODIR/X.OUT") + kAskOutput + built(2),
       .files = {{"NODIR", std::nullopt}, {"TOPICS.OUT", kWorkedHelp}}},
      {.what = "existing longer output ends up the new help file",
       .setup = with_file("TOPICS.OUT", std::string(1000, 'z') + "\r\n"),
       .input = "TOPICS.TXT TOPICS.OUT\n",
       .after_banner = kBuilt2,
       .files = {{"TOPICS.OUT", kWorkedHelp}}},
      {.what = "long names are taken and shown whole",
       .input = long_name + " TOPICS.TXT " + long_name + "\n",
       .after_banner = kAskInput + not_found(long_name) + kBuilt2,
       .files = {{long_name, kWorkedHelp}}},
      {.what = "bytes 128 to 255 and punctuation belong to the word",
       .setup = with_file("t\xe9st,1.txt", kWorkedSource),
       .input = "t\xe9st,1.txt \xfc.out\n",
       .after_banner = kBuilt2,
       .files = {{"\xfc.out", kWorkedHelp}},
       .posix_only =
           "names that are not UTF-8 name no file on Windows (Windows.NamesAreUtf8)"},
      {.what = "no label lines",
       .setup = with_file("PLAIN.TXT", "just\ntext"),
       .input = "PLAIN.TXT PLAIN.OUT\n",
       .after_banner = kAskInput + kAskOutput + built(0),
       .files = {{"PLAIN.OUT", "just\r\ntext"}}},
      {.what = "a help file created under a umask that leaves no write bit",
       .input = "TOPICS.TXT NEW.OUT\n",
       .setting = {.umask = 0222},
       .after_banner = kBuilt2,
       .files = {{"NEW.OUT", kWorkedHelp}},
       .posix_only = kNeedsUmask},
      {.what = "empty help source gives an empty help file",
       .setup = with_file("EMPTY.TXT", ""),
       .input = "EMPTY.TXT EMPTY.OUT\n",
       .after_banner = kAskInput + kAskOutput + built(0),
       .files = {{"EMPTY.OUT", ""}}},
      // A name is bytes: one with a NUL names no file, not the file named by
      // what stands before the NUL.
      {.what = "a NUL after the help source's name",
       .input = "TOPICS.TXT\0X TOPICS.TXT TOPICS.OUT\n"s,
       .after_banner = kAskInput + not_found("TOPICS.TXT\0X"s) + kBuilt2,
       .files = {{"TOPICS.OUT", kWorkedHelp}}},
      {.what = "a NUL after an existing output's name",
       .setup = with_file("OLD.OUT", "old help file"),
       .input = "TOPICS.TXT OLD.OUT\0X TOPICS.OUT\n"s,
       .after_banner =
           kAskInput + kAskOutput + not_created("OLD.OUT\0X"s) + kAskOutput + built(2),
       .files = {{"OLD.OUT", "old help file"}, {"TOPICS.OUT", kWorkedHelp}}},
      {.what = "a NUL after a new output's name",
       .input = "TOPICS.TXT NEW.OUT\0X TOPICS.OUT\n"s,
       .after_banner =
           kAskInput + kAskOutput + not_created("NEW.OUT\0X"s) + kAskOutput + built(2),
       .files = {{"NEW.OUT", std::nullopt}, {"TOPICS.OUT", kWorkedHelp}}},
  };
  // Only root may open a file its owner may not write; the tool must still
  // use one that anybody may write.
#if !defined(_WIN32)
  if (::geteuid() == 0) {
    // Mode 0464 gives the owner read only, the group read and write, and others read. The old
    // content must be replaced by the new help file.
    cases.push_back({.what = "output writable by its group only",
                     .setup =
                         [](const TempDir& dir) {
                           write_file(dir / "GROUP.OUT", "old help file");
                           ASSERT_EQ(::chmod((dir / "GROUP.OUT").c_str(), 0464), 0);
                         },
                     .input = "TOPICS.TXT GROUP.OUT\n",
                     .after_banner = kBuilt2,
                     .files = {{"GROUP.OUT", kWorkedHelp}}});
  }
#endif
  // Each case gets its own directory through check.
  for (const DialogueCase& c : cases) check(c);
}

TEST(Dialogue, FailuresAfterBothFilesAreOpen) {
  // For example, lines(3) is "x\nx\nx\n".
  auto lines = [](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "x\n";
    return text;
  };
  // Line positions and counts in the index may not exceed 32767. Past that, the run stops after
  // the census and writes no help file.
  const std::string too_many =
      "\r\nToo many lines: help file line numbers would exceed 32767." + kEnd;
  // The start of a block is the piece position of its label line + the label
  // count + 1; here the label count is 1.
  const std::string start_inside = lines(32764) + "~a\n";
  const std::string start_outside = lines(32765) + "~a\n";
  const std::string count_inside = "~a\n" + lines(32767);
  const std::string count_outside = "~a\n" + lines(32768);
  // 40000 lines with no label cause no failure, because the limit applies only to label starts and
  // counts.
  const std::string no_labels = lines(40000);
  std::vector<DialogueCase> cases = {
      {.what = "start just inside",
       .setup = with_file("BIG.TXT", start_inside),
       .input = "BIG.TXT BIG.OUT\n",
       .after_banner = kAskInput + kAskOutput + built(1),
       .files = {{"BIG.OUT", index_record("a", 32767, 0) + with_crlf(start_inside)}}},
      {.what = "start just outside",
       .setup = with_file("BIG.TXT", start_outside),
       .input = "BIG.TXT BIG.OUT\n",
       .after_banner = kAskInput + kAskOutput + counted(1) + too_many,
       .status = 1,
       .files = {{"BIG.OUT", std::nullopt}}},
      {.what = "count just inside",
       .setup = with_file("BIG.TXT", count_inside),
       .input = "BIG.TXT BIG.OUT\n",
       .after_banner = kAskInput + kAskOutput + built(1),
       .files = {{"BIG.OUT", index_record("a", 3, 32767) + with_crlf(count_inside)}}},
      {.what = "count just outside",
       .setup = with_file("BIG.TXT", count_outside),
       .input = "BIG.TXT BIG.OUT\n",
       .after_banner = kAskInput + kAskOutput + counted(1) + too_many,
       .status = 1,
       .files = {{"BIG.OUT", std::nullopt}}},
      {.what = "a new help file that cannot be written whole never appears",
       .setup = with_file("BIG.TXT", no_labels),
       .input = "BIG.TXT BIG.OUT\n",
       .setting = {.file_size_limit = 1024},
       .after_banner = kAskInput + kAskOutput + counted(0) + kWritingSteps +
                       "\r\nFile [ BIG.OUT ] could not be written." + kEnd,
       .status = 1,
       .files = {{"BIG.OUT", std::nullopt}},
       .posix_only = kNeedsFileSizeLimit},
      {.what = "no labels, no limit",
       .setup = with_file("BIG.TXT", no_labels),
       .input = "BIG.TXT BIG.OUT\n",
       .after_banner = kAskInput + kAskOutput + built(0),
       .files = {{"BIG.OUT", with_crlf(no_labels)}}},
  };
  // Every write fails on this device; it is used as it is and not removed.
  const bool have_full = file_exists("/dev/full");
  // The device is only named as output, so its bytes are not compared.
  if (have_full) {
    cases.push_back({.what = "/dev/full as output",
                     .input = "TOPICS.TXT /dev/full\n",
                     .after_banner = kAskInput + kAskOutput + counted(2) + kWritingSteps +
                                     "\r\nFile [ /dev/full ] could not be written." +
                                     kEnd,
                     .status = 1,
                     .files = {}});
  }
  // A file that opens but fails every read.
  if (file_exists("/proc/self/mem")) {
    // The read fails during the census, so "Total help labels" is never printed and no help file
    // appears.
    cases.push_back({.what = "a help source that cannot be read",
                     .input = "/proc/self/mem MEM.OUT\n",
                     .after_banner = kAskInput + kAskOutput +
                                     "\r\nRewinding input file..\r\nCounting Labels.." +
                                     "\r\nFile [ /proc/self/mem ] could not be read." +
                                     kEnd,
                     .status = 1,
                     .files = {{"MEM.OUT", std::nullopt}}});
  }
  // The device check comes after all the runs, because one of them was given it as output.
  for (const DialogueCase& c : cases) check(c);
  if (have_full) {
    EXPECT_TRUE(file_exists("/dev/full")) << "a device given as help file was removed";
  }
}

// The tool is held between its two reads of the help source: its help file
// is a terminal that nobody reads yet, and the index is more than the
// holding area and the terminal take. Once index bytes arrive the census is
// over and the body not yet read: the source is changed then, and the
// terminal read until the tool is done.
TEST(Dialogue, SourceChangedBetweenTheReadsCouldNotBeRead) {
#if defined(_WIN32)
  // The test skips here because Windows offers no pseudo-terminal to hold the tool between its
  // reads.
  GTEST_SKIP() << "no pseudo-terminal on Windows to hold the tool between its reads";
#else
  // Records of 95 bytes: over a MiB of index.
  constexpr int kLabels = 12000;
  // Each source line is 80 bytes, and each index record is 95. So 12000 labels make 1,140,000
  // index bytes, more than 1,048,576.
  std::string source;
  for (int i = 0; i < kLabels; ++i) source += "~" + std::string(77, 'n') + "\r\n";
  // Describes one way to alter the source once the index has started arriving.
  struct Change {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  // "grown" adds one label. "shrunk" keeps 4096 bytes, which is 51 whole lines and part of the
  // next one. Either way the tool's second read meets a source unlike the one it counted.
  const Change kChanges[] = {
      {"grown",
       [](const std::string& path) { write_file(path, read_file(path) + "~b\r\n"); }},
      {"shrunk",
       [&](const std::string& path) { write_file(path, source.substr(0, 4096)); }},
  };
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.what);
    // Kept optional so that a failing constructor can be caught and the test skipped instead of
    // failing.
    std::optional<PseudoTerminal> terminal;
    try {
      terminal.emplace();
    } catch (const std::runtime_error&) {
      GTEST_SKIP() << "no pseudo-terminal to hold the tool with";
    }
    TempDir dir;
    write_file(dir / "BIG.TXT", source);
    // done tells the holder that the tool has exited. changed records whether the source was
    // altered.
    std::atomic<bool> done{false};
    std::atomic<bool> changed{false};
    std::thread holder([&] {
      std::string first;
      while (!done && first.empty()) first = terminal->read_some(100);
      // An empty result means the tool ended first. changed then stays false, and the check after
      // the join fails.
      if (first.empty()) return;
      change.make(dir / "BIG.TXT");
      changed = true;
      while (!done) terminal->read_some(100);
    });
    // The terminal's name is the output answer, so the index and the body go to the terminal that
    // the holder reads.
    ToolRun run = run_tool(dir.path(), "BIG.TXT " + terminal->name() + "\n");
    // Setting done only after the run ends lets both holder loops stop. The join comes before
    // changed is read.
    done = true;
    holder.join();
    EXPECT_TRUE(changed) << "the help file never received the index";
    std::string expected = banner_output();
    // The census saw all 12000 labels. The read failure then takes the place of "Closing Files.."
    // and "Finished.".
    expected += kAskInput + kAskOutput + counted(kLabels);
    expected +=
        "\r\nRewinding input file..\r\nWriting output file header info..."
        "\r\nRewinding input file..\r\nWriting output file help text..."
        "\r\nFile [ BIG.TXT ] could not be read.";
    expected += kEnd;
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.status, 1);
  }
#endif
}

// On failure the file where the link leads stays as it was, and so does the
// user's link.
TEST(Dialogue, FailedHelpFileBehindALinkLeavesFileAndLink) {
#if defined(_WIN32)
  GTEST_SKIP() << kNeedsSymlink;
#else
  TempDir dir;
  std::string source;
  for (int i = 0; i < 32766; ++i) source += "x\n";
  write_file(dir / "BIG.TXT", source + "~a\n");
  write_file(dir / "REAL.OUT", "old help file");
  // The output answer is this link, so the help file would be written to the file the link points
  // to.
  ASSERT_EQ(::symlink("REAL.OUT", (dir / "LINK.OUT").c_str()), 0);
  ToolRun run = run_tool(dir.path(), "BIG.TXT LINK.OUT\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(read_file(dir / "REAL.OUT"), "old help file");
  // readlink adds no terminating NUL. It may write at most 15 bytes here, so the last zero byte
  // always ends the string. "REAL.OUT" is 8 bytes.
  char target[16] = {};
  EXPECT_EQ(::readlink((dir / "LINK.OUT").c_str(), target, sizeof target - 1), 8);
  EXPECT_STREQ(target, "REAL.OUT");
  // Even a failed run through a link must leave no hidden file behind.
  EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{});
#endif
}

}  // namespace
}  // namespace quendral::testing
