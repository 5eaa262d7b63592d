// quendral-view for a person reading and for an author: wrapping, the pager's
// choice, lookups that forgive case, search, the web page, the help source
// with LF line ends and to a file, and the lines an editor shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "tests/test_support.h"
#include "viewer/html_export.h"
#include "viewer/reading.h"
#include "viewer/search.h"
#include "viewer/view.h"

namespace quendral::testing {
namespace {

struct ViewRun {
  int status = 0;
  std::string out;
  std::string err;
};

ViewRun view(const std::vector<std::string>& arguments, bool terminal = false,
             std::size_t columns = 0) {
  ViewRun run;
  Output out(terminal);
  Output err;
  ViewScreen screen;
  screen.columns = columns;
  run.status = run_view(arguments, out, err, screen);
  run.out = out.text();
  run.err = err.text();
  return run;
}

std::string build(const TempDir& dir, std::string_view source) {
  write_file(dir / "source.txt", source);
  ToolRun run = run_tool(dir.path(), "source.txt help.hlp\n");
  EXPECT_EQ(run.status, 0) << run.output;
  return dir / "help.hlp";
}

TEST(Reading, WrapsAtBlanksWithinTheWidth) {
  struct Case {
    std::string line;
    std::size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"short", 10, {"short"}},
      {"", 10, {""}},
      {"exactly ten", 11, {"exactly ten"}},
      {"one two three", 0, {"one two three"}},
      // The blank at the cut goes; words never break where a blank is near.
      {"one two three", 8, {"one two", "three"}},
      {"one two three", 7, {"one two", "three"}},
      {"aa bb cc dd", 5, {"aa bb", "cc dd"}},
      {"one   two", 4, {"one", "two"}},
      // A word longer than the line is cut where the line ends.
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"a abcdefgh", 4, {"a", "abcd", "efgh"}},
      // Indentation stays on the first line.
      {"  indented words here", 10, {"  indented", "words here"}},
      // UTF-8 characters take a column each and are never cut apart.
      {"\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9",
       3,
       {"\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9"}},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 2, {"\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9"}},
      // Other bytes above 127 (Windows-1252) are a column each.
      {"\xe9\xe9\xe9 \xe9", 3, {"\xe9\xe9\xe9", "\xe9"}},
      // A tab runs to the next stop of eight.
      {"a\tb c", 9, {"a\tb", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " at " + std::to_string(c.width));
    EXPECT_EQ(wrapped(c.line, c.width), c.lines);
  }
}

TEST(Reading, ColumnsCountCharactersOfUtf8AndBytesOfAnythingElse) {
  EXPECT_EQ(columns_of("abc"), 3u);
  EXPECT_EQ(columns_of("\xc3\xa9t\xc3\xa9"), 3u);
  EXPECT_EQ(columns_of("\xe2\x82\xac"), 1u);
  EXPECT_EQ(columns_of("\xe9t\xe9"), 3u);
  EXPECT_EQ(columns_of("\t"), kTabWidth);
  EXPECT_TRUE(is_utf8("\xf0\x9f\x98\x80"));
  for (std::string_view bad :
       {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"}) {
    EXPECT_FALSE(is_utf8(bad)) << bad.size();
  }
}

TEST(Reading, ChoosesThePagerAsGitDoes) {
  struct Case {
    const char* quendral_pager;
    const char* pager;
    bool less_found;
    std::optional<std::string> command;
  } cases[] = {
      {nullptr, nullptr, true, "less -R"},
      {nullptr, nullptr, false, std::nullopt},
      {nullptr, "more", true, "more"},
      {"most -s", "more", true, "most -s"},
      // Set but empty, or cat: no pager, and the next setting is not asked.
      {"", "more", true, std::nullopt},
      {"cat", "more", true, std::nullopt},
      {nullptr, "", true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pager_command(c.quendral_pager, c.pager, c.less_found), c.command)
        << (c.quendral_pager ? c.quendral_pager : "-") << " "
        << (c.pager ? c.pager : "-");
  }
}

TEST(Reading, ShowsABlockOnATerminalUnderItsTitleAndWrapped) {
  TempDir dir;
  std::string help =
      build(dir, "~intro\r\nThe first words of a long line that wraps\r\n");
  ViewRun run = view({help, "intro"}, true, 20);
  EXPECT_EQ(run.out, "intro\n-----\nThe first words of a\nlong line that wraps\n");
  // Piped, the text is as in the file.
  EXPECT_EQ(view({help, "intro"}, false, 20).out,
            "The first words of a long line that wraps\n");
}

TEST(Reading, ListsUnderAHeaderOnATerminalWithColumnsInLine) {
  TempDir dir;
  std::string help =
      build(dir, "~a\r\n~a_name_of_twenty_eight_bytes\r\n~\xc3\xa9t\xc3\xa9\r\n");
  ViewRun run = view({help}, true);
  EXPECT_EQ(run.out,
            "NAME                          START  LINES\n"
            "a                                 5      0\n"
            "a_name_of_twenty_eight_bytes      6      0\n"
            "\xc3\xa9t\xc3\xa9                               7      0\n");
  EXPECT_EQ(view({help}).out.find("NAME"), std::string::npos);
}

TEST(Reading, ListsEachNameOnce) {
  TempDir dir;
  std::string help = build(dir, "~b\r\n~a\r\n~b\r\n~\x1b[2J\r\n");
  ViewRun run = view({"--list-names", help});
  EXPECT_EQ(run.status, kExitSuccess);
  EXPECT_EQ(run.out, "b\na\n\\x1b[2J\n");
}

TEST(Reading, ShowsTheOneBlockANameMatchesInAnotherCase) {
  TempDir dir;
  std::string help = build(dir, "~overview\r\ntext\r\n~Keys\r\n~KEYS\r\n~report\r\n");
  struct Case {
    std::string name;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"Overview", kExitSuccess, "text\n",
       "quendral-view: " + help + ": no block named 'Overview'; showing 'overview'\n"},
      {"OVERVIEW", kExitSuccess, "text\n",
       "quendral-view: " + help + ": no block named 'OVERVIEW'; showing 'overview'\n"},
      // Two names match but for case: none is chosen.
      {"keys", kExitFailure, "",
       "quendral-view: " + help + ": no block named 'keys'; closest: 'Keys', 'KEYS'\n"},
      // A swap of two neighbouring letters is a typing error of its own.
      {"reprot", kExitFailure, "",
       "quendral-view: " + help + ": no block named 'reprot'; closest: 'report'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewRun run = view({help, c.name});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(Search, FindsLinesAsGrepDoesWithTheLinesAnEditorShows) {
  TempDir dir;
  // The long line counts as two lines of the help file, one of the editor.
  std::string help = build(dir, "top\r\n~intro\r\n" + std::string(100, 'x') +
                                    "\r\nPrint it\r\n~print\r\nprinter\r\nno\r\n");
  ViewRun run = view({"--search", "PRINT", help});
  EXPECT_EQ(run.status, kExitSuccess);
  EXPECT_EQ(run.out, help + ":6: intro: Print it\n" + help + ":8: print: printer\n");
  EXPECT_EQ(view({"--search", "print", "--match-case", help}).out,
            help + ":8: print: printer\n");
  ViewRun none = view({"--search=nowhere", help});
  EXPECT_EQ(none.status, kExitFailure);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "");
}

TEST(Search, MatchesCaseOnlyForAsciiLetters) {
  EXPECT_TRUE(holds_text("Print it", "print", false));
  EXPECT_FALSE(holds_text("Print it", "print", true));
  EXPECT_TRUE(holds_text("anything", "", false));
  EXPECT_FALSE(holds_text("\xc3\xa9", "\xc3\x89", false));
  EXPECT_FALSE(holds_text("pri", "print", false));
}

TEST(Check, NamesTheLineAnEditorShowsAndTheHelpFilesOwn) {
  TempDir dir;
  std::string help = build(dir, "~a\r\n" + std::string(200, 'x') + "\r\n~a\r\n");
  // Two records, then the body: its long line is help file lines 4 to 6
  // and editor line 4, so the label that repeats 'a' is on help file line 7
  // and editor line 5.
  ViewRun run = view({"--check", help});
  EXPECT_EQ(run.err,
            help +
                ":5: warning: label lines 3 and 7 both name 'a'; lookups find the "
                "first (help file line 7)\n1 warning\n");
}

TEST(Source, EndsLinesWithLfAloneAndWritesAFile) {
  TempDir dir;
  std::string help = build(dir, "~a\r\none\rtwo\r\n~b\nlast\r");
  EXPECT_EQ(view({"--source", help}).out, "~a\r\none\rtwo\r\n~b\r\nlast\r");
  // Only a CR before a line feed goes; a lone CR is text.
  EXPECT_EQ(view({"--source", "--lf", help}).out, "~a\none\rtwo\n~b\nlast\r");
  ViewRun written = view({"--source", help, "-o", dir / "back.txt"});
  EXPECT_EQ(written.status, kExitSuccess);
  ViewRun usage = view({"--lf", help});
  EXPECT_EQ(usage.status, kExitUsage);
}

// -o as the program does it: the file replaced whole when the command
// succeeds, left as it was when it fails.
TEST(Source, WritesTheFileOfDashOOnlyOnSuccess) {
  TempDir dir;
  std::string help = build(dir, "~a\r\none\r\n");
  auto run = [&](const std::string& arguments) {
    std::string command = std::string(QUENDRAL_VIEW_BINARY) + " " + arguments + " 2>'" +
                          dir / "err" + "' >'" + dir / "out" + "'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  write_file(dir / "back.txt", "old");
  EXPECT_EQ(run("--source --lf '" + help + "' -o '" + dir / "back.txt" + "'"),
            kExitSuccess);
  EXPECT_EQ(read_file(dir / "back.txt"), "~a\none\n");
  EXPECT_EQ(read_file(dir / "out"), "");
  write_file(dir / "back.txt", "old");
  EXPECT_EQ(run("--source '" + dir / "missing.hlp" + "' -o '" + dir / "back.txt" + "'"),
            kExitFailure);
  EXPECT_EQ(read_file(dir / "back.txt"), "old");
  EXPECT_EQ(run("--html '" + help + "' -o '" + dir / "no/such/page.html" + "'"),
            kExitFailure);
  EXPECT_NE(read_file(dir / "err").find("no/such/page.html: cannot create: No such file"),
            std::string::npos)
      << read_file(dir / "err");
}

TEST(Html, EscapesWhatHtmlGivesMeaningAndControls) {
  EXPECT_EQ(html_text("a<b>&\"c\"\t", true), "a&lt;b&gt;&amp;&quot;c&quot;\t");
  EXPECT_EQ(html_text("\x1b[2J\x7f", true), "\\x1b[2J\\x7f");
  EXPECT_EQ(html_text("\xc2\x9b \xc3\xa9", true), "\\xc2\\x9b \xc3\xa9");
  EXPECT_EQ(html_text("\x93quoted\x94 \x81", false), "\x93quoted\x94 \\x81");
  EXPECT_EQ(html_anchor("intro", 1), "b-intro");
  EXPECT_EQ(html_anchor("a b_\xc3\xa9", 1), "b-a_20b_5f_c3_a9");
  EXPECT_EQ(html_anchor("intro", 2), "b-intro_2");
  EXPECT_EQ(html_anchor("", 1), "b-");
}

std::string html_of(const std::string& help) {
  ViewRun run = view({"--html", help});
  EXPECT_EQ(run.status, kExitSuccess) << run.err;
  return run.out;
}

TEST(Html, DeclaresTheEncodingOfTheText) {
  TempDir dir;
  std::string utf8 = html_of(build(dir, "~caf\xc3\xa9\r\n\xe2\x82\xac 5\r\n"));
  EXPECT_NE(utf8.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(utf8.find("<h2>caf\xc3\xa9</h2>\n<pre>\n\xe2\x82\xac 5\n</pre>"),
            std::string::npos);
  std::string cp1252 = html_of(build(dir, "~caf\xe9\r\n\x80 5\r\n"));
  EXPECT_NE(cp1252.find("<meta charset=\"windows-1252\">"), std::string::npos);
  EXPECT_NE(cp1252.find("<pre>\n\x80 5\n</pre>"), std::string::npos);
  EXPECT_NE(cp1252.find("read as Windows-1252"), std::string::npos);
}

TEST(Html, LinksEachBlockFromTheContents) {
  TempDir dir;
  std::string page = html_of(build(dir, "~intro\r\n\r\n<b>&\r\n~intro\r\nagain\r\n"));
  EXPECT_NE(page.find("<li><a href=\"#b-intro\">intro</a></li>\n"
                      "<li><a href=\"#b-intro_2\">intro</a></li>"),
            std::string::npos);
  // The empty first line stays: the parser drops the line feed after <pre>.
  EXPECT_NE(
      page.find("<section id=\"b-intro\">\n<h2>intro</h2>\n<pre>\n\n&lt;b&gt;&amp;\n"),
      std::string::npos);
  EXPECT_NE(page.find("<section id=\"b-intro_2\">"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

// The page as a validator sees it: the program's output through HTML Tidy,
// which reports errors, and for -errors nothing else.
TEST(Html, PassesTheValidator) {
  if (std::system("command -v tidy >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tidy is missing";
  TempDir dir;
  struct Case {
    std::string name;
    std::string source;
    // How tidy is to read the bytes: as the page declares them.
    std::string encoding;
  } cases[] = {
      {"utf8",
       "intro\r\n~intro\r\nA <b> & \"c\"\r\n~caf\xc3\xa9 "
       "x\r\n\xe2\x82\xac\r\n~\r\n~\x1b[2J\r\n\x07\r\n",
       "-utf8"},
      {"cp1252", "~caf\xe9\r\n\x93quoted\x94 \x81\x8d\x8f\x90\x9d\x80\r\n~caf\xe9\r\n",
       "-win1252"},
      {"empty", "", "-utf8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string help = build(dir, c.source);
    std::string page = dir / (c.name + ".html");
    std::string command(QUENDRAL_VIEW_BINARY);
    for (std::string_view part :
         {std::string_view(" --html '"), std::string_view(help),
          std::string_view("' -o '"), std::string_view(page),
          std::string_view("' && tidy "), std::string_view(c.encoding),
          std::string_view(" -errors -q '"), std::string_view(page),
          std::string_view("' >'")}) {
      command += part;
    }
    command += dir / "tidy";
    command += "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command << "\n"
                                               << read_file(dir / "tidy");
    EXPECT_EQ(read_file(dir / "tidy"), "");
  }
}

}  // namespace
}  // namespace quendral::testing
