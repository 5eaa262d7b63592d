#include "viewer/view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace quendral::testing {
namespace {

// Builds the help file with the tool itself, as a user would.
void build_with_tool(const TempDir& dir, std::string_view source, std::string_view help) {
  write_file(dir / "source.txt", source);
  ToolRun run = run_tool(dir.path(), "source.txt " + std::string(help) + "\n");
  ASSERT_EQ(run.status, 0);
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
  // Cut inside the index: as bytes, a help source without label lines.
  write_file(dir / "cut.hlp", "+ a                              3      1\r\n+ b   ");
  write_file(dir / "text.hlp", "Plain text\r\n~with a label line\r\n");
  write_file(dir / "broken.hlp", "+ a  5  1\r\n+ b  9  0\r\n~a\r\nx\r\n~b\r\n");
  const std::string good = dir / "good.hlp";
  const std::string missing = dir / "missing.hlp";
  const std::string usage = "Usage: quendral-view FILE ";

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;  // for usage errors, only the first line is compared
  } cases[] = {
      {{good},
       kViewOk,
       "first                          7      2\n"
       "second                        10      1\n"
       "-dash                         12      1\n"
       "tail                          14      0\n",
       ""},
      {{good, "first"}, kViewOk, "Line one\nLine two\n", ""},
      {{good, "--", "-dash"}, kViewOk, std::string(79, 'A') + "\n", ""},
      {{good, "tail"}, kViewOk, "", ""},
      {{good, "secnd"},
       kViewFailed,
       "",
       "quendral-view: " + good +
           ": no block named 'secnd'; closest: 'second', 'first', "
           "'-dash'\n"},
      {{dir / "twice.hlp", "c"},
       kViewFailed,
       "",
       "quendral-view: " + dir / "twice.hlp" +
           ": no block named 'c'; closest: 'a', 'b'\n"},
      {{"--check", good}, kViewOk, "", ""},
      {{"--check", dir / "twice.hlp"},
       kViewOk,
       "7: warning: label lines 4 and 7 both name 'a'; lookups find the first\n",
       ""},
      {{"--check", dir / "broken.hlp"},
       kViewFailed,
       "1: block 'a' starts at line 5, but line 4 is no label line\n"
       "2: block 'b' starts at line 9, so its label line would be outside the file (the "
       "body is lines 3 to 5)\n"
       "3: label line 'a' has no index record\n"
       "5: label line 'b' has no index record\n",
       ""},
      {{"--check", dir / "cut.hlp"},
       kViewOk,
       "1: warning: looks like an index record, but the file holds no label line: a "
       "truncated help file?\n",
       ""},
      {{dir / "cut.hlp", "a"},
       kViewFailed,
       "",
       "quendral-view: " + dir / "cut.hlp" +
           ": no block named 'a'; the file has no blocks\n"},
      {{"--check", dir / "text.hlp"},
       kViewFailed,
       "1: not a help file: line 1 is no index record, yet the file holds label lines\n",
       ""},
      {{dir / "text.hlp"},
       kViewFailed,
       "",
       "quendral-view: " + dir / "text.hlp" +
           ": line 1: not a help file: line 1 is no index record, yet the file holds "
           "label lines\n"},
      {{dir / "broken.hlp", "a"},
       kViewFailed,
       "",
       "quendral-view: " + dir / "broken.hlp" +
           ": line 1: block 'a' starts at line 5, but line 4 is no label line\n"},
      {{missing}, kViewFailed, "", "quendral-view: " + missing + ": cannot be opened\n"},
      {{"--check", missing},
       kViewFailed,
       "",
       "quendral-view: " + missing + ": cannot be opened\n"},
      {{"--version"}, kViewOk, "quendral-view 1.0.0\n", ""},
      {{}, kViewUsage, "", "quendral-view: no help file given\n"},
      {{"--bogus", good}, kViewUsage, "", "quendral-view: unknown option --bogus\n"},
      {{good, "first", "second"}, kViewUsage, "", "quendral-view: too many arguments\n"},
      {{"--check", good, "first"}, kViewUsage, "", "quendral-view: too many arguments\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " " + argument;
    SCOPED_TRACE("quendral-view" + shown);
    std::string out;
    std::string err;
    EXPECT_EQ(run_view(c.arguments, out, err), c.status);
    EXPECT_EQ(out, c.out);
    if (c.status == kViewUsage) {
      EXPECT_EQ(err.substr(0, c.err.size()), c.err);
      EXPECT_NE(err.find(usage), std::string::npos);
    } else {
      EXPECT_EQ(err, c.err);
    }
  }

  std::string out;
  std::string err;
  EXPECT_EQ(run_view({"--help"}, out, err), kViewOk);
  EXPECT_EQ(out.rfind(usage, 0), 0u);
  EXPECT_EQ(err, "");
}

// The program itself: output and errors on their own streams, and its status.
TEST(QuendralView, ProgramUsesStandardStreamsAndExitStatus) {
  TempDir dir;
  build_with_tool(dir, "~first\r\nLine one\r\n", "help.hlp");
  auto run = [&](const std::string& arguments) {
    std::string command = std::string(QUENDRAL_VIEW_BINARY) + " " + arguments + " >" +
                          dir / "out" + " 2>" + dir / "err" + " </dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run(dir / "help.hlp" + " first"), kViewOk);
  EXPECT_EQ(read_file(dir / "out"), "Line one\n");
  EXPECT_EQ(read_file(dir / "err"), "");
  EXPECT_EQ(run(dir / "help.hlp" + " frist"), kViewFailed);
  EXPECT_EQ(read_file(dir / "out"), "");
  EXPECT_EQ(read_file(dir / "err"), "quendral-view: " + dir / "help.hlp" +
                                        ": no block named 'frist'; closest: 'first'\n");
  EXPECT_EQ(run("--check"), kViewUsage);
}

}  // namespace
}  // namespace quendral::testing
