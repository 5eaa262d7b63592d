// quendral and quendral-view as processes, side by side: the same command
// line conventions, the same words for the same failure, findings on
// standard error, and the same exit statuses. Each row gives each program
// its own arguments for one situation and one expected result, in which
// {P} stands for the program's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace quendral::testing {
namespace {

// Replaces every "{P}" with the program's name, searching again from the start after each
// replacement.
std::string for_program(std::string text, std::string_view name) {
  for (std::size_t at; (at = text.find("{P}")) != std::string::npos;) {
    text.replace(at, 3, name);
  }
  return text;
}

// status is the exit status. Each row is run once for each side below, with the arguments given
// for that side's program.
struct Row {
  const char* what;
  std::vector<std::string> quendral;
  std::vector<std::string> view;
  int status;
  std::string error;  // standard error, exactly
  // Standard output: exactly, or its start when it ends with "...".
  std::string output = "";
  // Standard output to this file instead of a pipe.
  std::string output_file = "";
};

// Appended to each usage error row, all of which exit with status 2.
const std::string kTry = "Try '{P} --help' for more information.\n";

TEST(ProgramsAgree, OnOptionsAndErrors) {
  TempDir dir;
  // twice.hlp holds two index records for "a", which gives the viewer's warning. count.hlp records
  // a count that its single body line does not meet. big.txt gives block a 32768 body lines, one
  // more than the 32767 that the error names.
  write_file(dir / "topics.txt", kWorkedSource);
  write_file(dir / "topics.hlp", kWorkedHelp);
  write_file(dir / "plain.txt", "no label lines\n");
  write_file(dir / "twice.hlp",
             index_record("a", 4, 0) + index_record("a", 5, 0) + "~a\r\n~a\r\n");
  write_file(dir / "count.hlp", index_record("a", 3, 5) + "~a\r\nx\r\n");
  write_file(dir / "big.txt", "~a\n" + std::string(32768, '\n'));
  ASSERT_TRUE(std::filesystem::create_directory(dir / "folder"));

  // Statuses follow the rows: 2 for a misused command line, even when --help is also given; 0 for
  // help and version, which ignore operands; 1 for a file that cannot be opened, a failed write or
  // an error finding. A control byte in an argument is echoed escaped, as \x1b or \x07.
  const Row rows[] = {
      {"an unknown long option",
       {"--bogus"},
       {"--bogus"},
       2,
       "{P}: unrecognized option '--bogus'\n" + kTry},
      {"an unknown short option among known ones",
       {"-hx"},
       {"-hx"},
       2,
       "{P}: invalid option -- 'x'\n" + kTry},
      {"a value for an option without one",
       {"--help=yes"},
       {"--he=yes"},
       2,
       "{P}: option '--help' takes no value\n" + kTry},
      {"an ambiguous start",
       {"--ver"},
       {"--=x"},
       2,
       "{P}: option '{A}' is ambiguous\n" + kTry},
      {"a control byte in an option",
       {"--\x1b[2J"},
       {"--\x1b[2J"},
       2,
       "{P}: unrecognized option '--\\x1b[2J'\n" + kTry},
      {"a wrong option wins over --help",
       {"--help", "--bogus"},
       {"--help", "--bogus"},
       2,
       "{P}: unrecognized option '--bogus'\n" + kTry},
      {"no operand", {"-v"}, {}, 2, "{P}: missing {O}\n" + kTry},
      {"an operand too many",
       {"topics.txt", "x.hlp", "extra\x07"},
       {"topics.hlp", "first", "extra\x07"},
       2,
       "{P}: too many arguments: extra\\x07\n" + kTry},
      {"--help", {"--help"}, {"--help"}, 0, "", "Usage: {P} ..."},
      {"-h, with operands",
       {"-h", "a", "b", "c"},
       {"-h", "a", "b", "c"},
       0,
       "",
       "Usage: {P} ..."},
      {"an abbreviated --help", {"--he"}, {"--he"}, 0, "", "Usage: {P} ..."},
      {"-V", {"-V"}, {"-V"}, 0, "", "{P} 1.0.0\nCopyright (c) ..."},
      {"--version, abbreviated",
       {"--vers"},
       {"--vers"},
       0,
       "",
       "{P} 1.0.0\nCopyright (c) ..."},
      {"--help where every write fails",
       {"--help"},
       {"--help"},
       1,
       "{P}: write error: No space left on device\n",
       "",
       "/dev/full"},
      {"--version where every write fails",
       {"-V"},
       {"-V"},
       1,
       "{P}: write error: No space left on device\n",
       "",
       "/dev/full"},
      {"a missing file",
       {"nosuch"},
       {"nosuch"},
       1,
       "{P}: nosuch: cannot open: No such file or directory\n"},
      {"-- before a name that starts with a hyphen",
       {"--", "-x"},
       {"--", "-x"},
       1,
       "{P}: -x: cannot open: No such file or directory\n"},
      {"a folder",
       {"folder"},
       {"folder"},
       1,
       "{P}: folder: cannot open: not a regular file\n"},
      {"a path through a file",
       {"topics.txt/x"},
       {"topics.hlp/x"},
       1,
       "{P}: {F}/x: cannot open: " + std::string(kThroughAFile) + "\n"},
      {"--check: a warning, on standard error, exit 0",
       {"--check", "plain.txt"},
       {"--check", "twice.hlp"},
       0,
       "{W}\n"},
      {"--check: an error, on standard error, exit 1",
       {"--check", "big.txt"},
       {"--check", "count.hlp"},
       1,
       "{E}\n"},
      {"--check goes on after a file it cannot open",
       {"--check", "nosuch", "topics.txt"},
       {"--check", "nosuch", "topics.hlp"},
       1,
       "{P}: nosuch: cannot open: No such file or directory\n"},
  };
  // One entry per program. sides[] is walked for every row, so each situation is checked in both
  // programs.
  struct Side {
    Program program;
    std::string name;
    // What differs by program: the file kinds, the operand's name, the
    // ambiguous start, and the findings of the same severity.
    std::string file, operand, ambiguous, warning, error;
  } sides[] = {
      {Program::quendral, "quendral", "topics.txt", "SOURCE", "--ver",
       "plain.txt: warning: no label lines; the help file has no index",
       "big.txt:1: error: block 'a' has more than 32767 lines"},
      {Program::quendral_view, "quendral-view", "topics.hlp", "FILE", "--=x",
       "twice.hlp:4: warning: label lines 3 and 4 both name 'a'; lookups find the first",
       "count.hlp:1: error: block 'a' has count 5, but its label line (line 2) is "
       "followed "
       "by 1 body lines"},
  };
  // Rows that send standard output to a file are skipped wherever left_out_here returns true.
  for (const Row& row : rows) {
    if (!row.output_file.empty() &&
        left_out_here(row.what,
                      "standard output to a device of the test's choosing, as "
                      "/dev/full, is POSIX's here")) {
      continue;
    }
    for (const Side& program : sides) {
      SCOPED_TRACE(program.name + ": " + row.what);
      // {P} is replaced first and then each other mark in turn, so text substituted for a later
      // mark is not searched for {P}.
      auto expected = [&](std::string text) {
        text = for_program(std::move(text), program.name);
        for (auto [mark, value] :
             {std::pair<std::string, std::string>{"{F}", program.file},
              {"{O}", program.operand},
              {"{A}", program.ambiguous},
              {"{W}", program.warning},
              {"{E}", program.error}}) {
          for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
            text.replace(at, mark.size(), value);
          }
        }
        return text;
      };
      // Runs the program in the temporary folder, with the row's arguments for this side.
      ToolRun run = run_tool(
          dir.path(), "",
          {.arguments = program.program == Program::quendral ? row.quendral : row.view,
           .program = program.program,
           .output_file = row.output_file});
      EXPECT_EQ(run.status, row.status);
      // The expected standard error, with its marks filled in, passes through
      // with_count_of_findings before the exact comparison.
      EXPECT_EQ(run.error, with_count_of_findings(expected(row.error)));
      std::string output = expected(row.output);
      // A trailing "..." turns the check into a prefix match. "Usage: {P} ..." becomes "Usage:
      // quendral ", space included, and only that many leading bytes of the output are compared.
      if (output.ends_with("...")) {
        output.resize(output.size() - 3);
        EXPECT_EQ(run.output.substr(0, output.size()), output);
      } else {
        // Otherwise the output must match exactly, so a row with no output expects standard output
        // to stay empty.
        EXPECT_EQ(run.output, output);
      }
    }
  }
}

}  // namespace
}  // namespace quendral::testing
