// quendral with arguments: every option and error, with its exit status,
// standard error to the byte and standard output where it must be empty; the
// diagnostics with their lines; and help files the same as the dialogue's.
// The command line runs in this process, in a folder of its own; only a help
// file written to standard output needs the built tool.
#include "dialogue/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/output.h"
#include "tests/test_support.h"

namespace quendral::testing {
namespace {

using namespace std::string_literals;

// Every wrong command line ends with this line on standard error, after its own message.
const std::string kTryHelp = "Try 'quendral --help' for more information.\n";

// The working folder changed for as long as it lives, as the tool's own is
// where it starts.
class InFolder {
 public:
  // The folder before is taken first so the destructor can go back to it; copying is deleted so
  // that going back happens once.
  explicit InFolder(const std::string& folder)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  ~InFolder() {
    std::error_code ignored;
    // The error_code form keeps the destructor from throwing if the old folder has gone.
    std::filesystem::current_path(before_, ignored);
  }

 private:
  std::filesystem::path before_;
};

// quendral's command line run in `folder`, as the tool would run there.
ToolRun run_command(const std::string& folder,
                    const std::vector<std::string>& arguments) {
  // run_command_line resolves relative names against the working folder, so the case's files are
  // found only while here lives; out and err have no sink, so all text is kept.
  InFolder here(folder);
  Output out;
  Output err;
  ToolRun run;
  run.status = run_command_line(arguments, out, err);
  run.output = out.text();
  run.error = err.text();
  return run;
}

// status defaults to 0 and setup to topics.txt holding kWorkedSource, so a case that names neither
// expects a silent, successful run over the worked source.
struct Case {
  const char* what;
  std::vector<std::string> arguments;
  int status = 0;
  std::string error = "";  // standard error, exactly
  std::string output = "";
  // Files made before the run.
  std::vector<std::pair<std::string, std::string>> setup = {
      {"topics.txt", kWorkedSource}};
  // Files after it: their bytes, or nothing where none may be.
  std::vector<std::pair<std::string, std::optional<std::string>>> after = {};
};

void run_case(const Case& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  // Setup entries are made in order, and a name ending in "/" makes a folder, so "dir.d/" must
  // come before "dir.d/a.b.txt".
  for (const auto& [name, bytes] : c.setup) {
    if (name.ends_with('/')) {
      ASSERT_TRUE(std::filesystem::create_directory(dir / name));
    } else {
      write_file(dir / name, bytes);
    }
  }
  ToolRun run = run_command(dir.path(), c.arguments);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.error, with_count_of_findings(c.error));
  EXPECT_EQ(run.output, c.output);
  // A present value means the file must exist with exactly those bytes; std::nullopt means it must
  // not exist at all.
  for (const auto& [name, bytes] : c.after) {
    if (bytes) {
      EXPECT_TRUE(file_exists(dir / name)) << name;
      if (file_exists(dir / name)) {
        EXPECT_EQ(read_file(dir / name), *bytes) << name;
      }
    } else {
      EXPECT_FALSE(file_exists(dir / name)) << name;
    }
  }
  // No temporary file is left: the only hidden names are the case's own.
  for (const std::string& name : hidden_names(dir.path())) {
    // The lambda takes auto so that one test serves both setup and after, whose pairs differ in
    // their second type.
    auto named = [&](const auto& file) { return file.first == name; };
    bool own = std::any_of(c.setup.begin(), c.setup.end(), named) ||
               std::any_of(c.after.begin(), c.after.end(), named);
    EXPECT_TRUE(own) << name;
  }
}

// Each wrong command line exits with 2 and writes nothing to standard output. "--ver" is ambiguous
// between verbose and version, and only SOURCE and HELPFILE are accepted, so the third name is the
// one reported.
TEST(CommandLine, WrongCommandLines) {
  const Case cases[] = {
      {"unknown long option",
       {"--foo", "topics.txt"},
       2,
       "quendral: unrecognized option '--foo'\n" + kTryHelp},
      {"unknown short option",
       {"-vx", "topics.txt"},
       2,
       "quendral: invalid option -- 'x'\n" + kTryHelp},
      {"ambiguous start of a long option",
       {"--ver", "topics.txt"},
       2,
       "quendral: option '--ver' is ambiguous\n" + kTryHelp},
      {"a value for an option without one",
       {"--verbose=yes", "topics.txt"},
       2,
       "quendral: option '--verbose' takes no value\n" + kTryHelp},
      {"no source", {"-v"}, 2, "quendral: missing SOURCE\n" + kTryHelp},
      {"three names", {"a", "b", "c"}, 2, "quendral: too many arguments: c\n" + kTryHelp},
      {"a control byte in an option is shown escaped",
       {"--a\x1b[2J"},
       2,
       "quendral: unrecognized option '--a\\x1b[2J'\n" + kTryHelp},
  };
  for (const Case& c : cases) run_case(c);
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  TempDir dir;
  // Help wins even with an operand present, and "--he" is enough to select it.
  for (const char* option : {"--help", "-h", "--he"}) {
    ToolRun run = run_command(dir.path(), {option, "ignored.txt"});
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_EQ(run.error, "") << option;
    EXPECT_TRUE(run.output.starts_with("Usage: quendral [OPTION]... SOURCE [HELPFILE]\n"))
        << option;
  }
  for (const char* option : {"--version", "-V"}) {
    ToolRun run = run_command(dir.path(), {option});
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_EQ(run.error, "") << option;
    EXPECT_TRUE(run.output.starts_with("quendral 1.")) << option;
    EXPECT_NE(run.output.find("MIT licence"), std::string::npos) << option;
  }
}

TEST(CommandLine, Builds) {
  // A source with one named label line and a body line, used where the run must give no findings.
  const std::string kSilentSource = "~a\r\nx\r\n";
  // The expected bytes come from model_help_file, not from the tool under test.
  const std::string kSilentHelp = model_help_file(kSilentSource).help_file();
  // The default help file name replaces only the last extension, after the last folder separator,
  // with ".hlp"; a leading dot counts as no extension, so ".topics" becomes ".topics.hlp".
  const Case cases[] = {
      {"help file named after the source",
       {"topics.txt"},
       0,
       "",
       "",
       {{"topics.txt", kWorkedSource}},
       {{"topics.hlp", kWorkedHelp}}},
      {"help file named",
       {"topics.txt", "out.help"},
       0,
       "",
       "",
       {{"topics.txt", kWorkedSource}},
       {{"out.help", kWorkedHelp}, {"topics.hlp", std::nullopt}}},
      {"options after the names",
       {"topics.txt", "out.hlp", "--strict"},
       0,
       "",
       "",
       {{"topics.txt", kWorkedSource}},
       {{"out.hlp", kWorkedHelp}}},
      {"a name with spaces",
       {"my topics.txt"},
       0,
       "",
       "",
       {{"my topics.txt", kWorkedSource}},
       {{"my topics.hlp", kWorkedHelp}}},
      {"no extension",
       {"topics"},
       0,
       "",
       "",
       {{"topics", kWorkedSource}},
       {{"topics.hlp", kWorkedHelp}}},
      {"a leading dot is no extension",
       {".topics"},
       0,
       "",
       "",
       {{".topics", kWorkedSource}},
       {{".topics.hlp", kWorkedHelp}}},
      {"only the last extension is replaced",
       {"dir.d/a.b.txt"},
       0,
       "",
       "",
       {{"dir.d/", ""}, {"dir.d/a.b.txt", kWorkedSource}},
       {{"dir.d/a.b.hlp", kWorkedHelp}}},
      {"a dot in a folder is no extension",
       {"dir.d/topics"},
       0,
       "",
       "",
       {{"dir.d/", ""}, {"dir.d/topics", kWorkedSource}},
       {{"dir.d/topics.hlp", kWorkedHelp}}},
      {"-- ends the options",
       {"--", "-v.txt"},
       0,
       "",
       "",
       {{"-v.txt", kSilentSource}},
       {{"-v.hlp", kSilentHelp}}},
      {"an existing help file is replaced",
       {"topics.txt"},
       0,
       "",
       "",
       {{"topics.txt", kWorkedSource}, {"topics.hlp", std::string(1000, 'z')}},
       {{"topics.hlp", kWorkedHelp}}},
  };
  for (const Case& c : cases) run_case(c);
}

// A help file named "-" goes to the tool's own standard output.
TEST(CommandLine, DashWritesTheHelpFileToStandardOutput) {
  TempDir dir;
  write_file(dir / "topics.txt", kWorkedSource);
  // This is the one case that needs the built tool, since the help file goes to the process's own
  // standard output; standard error stays empty and no topics.hlp is made.
  ToolRun run = run_tool(dir.path(), "", {.arguments = {"topics.txt", "-"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.output, kWorkedHelp);
  EXPECT_FALSE(file_exists(dir / "topics.hlp"));
}

TEST(CommandLine, VerboseTellsEachStepOnStandardError) {
  // The verbose steps use LF line ends here; "Total help labels = 2" counts the two label lines of
  // the worked source.
  run_case({"-v",
            {"-v", "topics.txt"},
            0,
            "Rewinding input file..\nCounting Labels..\nTotal help labels = 2\n"
            "Rewinding input file..\nWriting output file header info...\n"
            "Rewinding input file..\nWriting output file help text...\n"
            "Closing Files..\nFinished.\n",
            "",
            {{"topics.txt", kWorkedSource}},
            {{"topics.hlp", kWorkedHelp}}});
}

TEST(CommandLine, FailuresNameTheFileAndTheReason) {
  const std::string kKept = "the help file before\r\n";
  // Each failure exits with 1 and keeps whatever was there before. The big.txt case has 32768
  // empty lines after the label line, one more than 32767, so the block is named at its label line
  // and big.hlp keeps kKept.
  const Case cases[] = {
      {"no such source",
       {"nosuch.txt"},
       1,
       "quendral: nosuch.txt: cannot open: No such file or directory\n",
       "",
       {},
       {{"nosuch.hlp", std::nullopt}}},
      {"a folder as source",
       {"folder/", "out.hlp"},
       1,
       "quendral: folder/: cannot open: not a regular file\n",
       "",
       {{"folder/", ""}},
       {{"out.hlp", std::nullopt}}},
      {"help file in a missing folder",
       {"topics.txt", "nodir/out.hlp"},
       1,
       "quendral: nodir/out.hlp: cannot create: No such file or directory\n"},
      {"the default name is the source's own",
       {"topics.hlp"},
       1,
       "quendral: topics.hlp: the help file cannot be the help source\n",
       "",
       {{"topics.hlp", kWorkedSource}},
       {{"topics.hlp", kWorkedSource}}},
      {"the source under another name",
       {"topics.txt", "./topics.txt"},
       1,
       "quendral: ./topics.txt: cannot create: it is the help source under another "
       "name\n",
       "",
       {{"topics.txt", kWorkedSource}},
       {{"topics.txt", kWorkedSource}}},
      {"a folder as help file",
       {"topics.txt", "folder/"},
       1,
       "quendral: folder/: cannot create: Is a directory\n",
       "",
       {{"topics.txt", kWorkedSource}, {"folder/", ""}}},
      {"over the line-number limit: the block named, the old help file kept",
       {"big.txt"},
       1,
       "big.txt:1: error: block 'a' has more than 32767 lines\n",
       "",
       {{"big.txt", "~a\n" + std::string(32768, '\n')}, {"big.hlp", kKept}},
       {{"big.hlp", kKept}}},
  };
  for (const Case& c : cases) run_case(c);
}

TEST(CommandLine, ReadOnlyHelpFileIsKept) {
  TempDir dir;
  write_file(dir / "topics.txt", kWorkedSource);
  write_file(dir / "topics.hlp", "kept");
  // With the help file read-only, the build fails with 1 and the file keeps its four bytes.
  ASSERT_TRUE(make_read_only(dir / "topics.hlp"));
  ToolRun run = run_command(dir.path(), {"topics.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, "quendral: topics.hlp: cannot create: no write permission\n");
  EXPECT_EQ(read_file(dir / "topics.hlp"), "kept");
}

// Each finding with the line it is on, the help source's own: a line ends at
// a line feed, CR LF counts once, a lone CR ends nothing, and a long line read
// as several pieces is one line. Each case runs with its lines ended by LF,
// by CR LF and by a lone CR and CR LF.
TEST(CommandLine, DiagnosticsCarryTheSourceLine) {
  // A 20-character name is one over the 19 in the warning; 78 bytes of "w" fill a 79-byte piece
  // with the tilde.
  const std::string long_name(20, 'n');
  const std::string wide = std::string(78, 'w');
  struct Diagnosed {
    const char* what;
    std::string source;  // lines ended by LF, changed for each run
    // Standard error after "s.txt:"; {after} is the bytes after the Ctrl-Z.
    std::string findings;
    bool error = false;
  };
  const Diagnosed cases[] = {
      {"duplicate name", "~intro\nx\n~other\n~intro\n",
       "4: warning: label 'intro' is also on line 1; its block cannot be found by "
       "name\n"},
      {"empty name", "~a\n~ \nx\n", "2: warning: label line without a name\n"},
      {"name over 19 characters", "x\n~" + long_name + "\n",
       "2: warning: label '" + long_name +
           "' has 20 characters; viewers that keep only the 19 the format promises "
           "cannot find its block\n"},
      {"text after the name", "~a\n~b more\n",
       "2: warning: text after label 'b' is not part of its name\n"},
      {"a long line before is one line", std::string(200, 'x') + "\n~a\n~b c\n",
       "3: warning: text after label 'b' is not part of its name\n"},
      {"label line longer than a piece", "~a\n~" + wide + "tail\n",
       "2: warning: label '" + wide +
           "' has 78 characters; viewers that keep only the 19 the format promises "
           "cannot find its block\ns.txt:2: "
           "warning: label line '" +
           wide + "' is longer than 79 bytes; the rest of the line is body text\n"},
      {"Ctrl-Z before the end", "~a\nx\x1ay\nz\n",
       "2: warning: Ctrl-Z ends the text here; the {after} bytes after it are left "
       "out\n"},
      {"NUL byte", "~a\nx\ny\0z\n"s,
       "3: warning: NUL byte; the rest of its line piece is left out\n"},
      {"no labels", "x\ny\n", " warning: no label lines; the help file has no index\n"},
      // Label-free text is read once while its blocks are plain: a Ctrl-Z or
      // NUL in a later block still gets its line.
      {"no labels, Ctrl-Z in a later block", std::string(70000, '\n') + "x\x1ay\n",
       "70001: warning: Ctrl-Z ends the text here; the {after} bytes after it are left "
       "out\ns.txt: warning: no label lines; the help file has no index\n"},
      {"no labels, NUL in a later block", std::string(70000, '\n') + "x\0y\n"s,
       "70001: warning: NUL byte; the rest of its line piece is left out\ns.txt: "
       "warning: no label lines; the help file has no index\n"},
      {"the first block past the limit is named", std::string(32764, '\n') + "~a\n~b\n",
       "32765: error: block 'a' would start at help file line 32768; help file line "
       "numbers end at 32767\n",
       true},
  };
  for (const Diagnosed& c : cases) {
    // The third ending adds a lone CR before each CR LF; since a lone CR ends no line, all three
    // runs must report the same line numbers.
    for (std::string_view line_end : {"\n", "\r\n", "\r\r\n"}) {
      SCOPED_TRACE(std::string(c.what) + ", line end of " +
                   std::to_string(line_end.size()));
      std::string source;
      for (char byte : c.source) {
        source += byte == '\n' ? std::string(line_end) : std::string(1, byte);
      }
      std::string expected = "s.txt:" + c.findings;
      // {after} becomes the count of bytes after the first Ctrl-Z. With LF ends, "~a\nx\x1ay\nz\n"
      // is 9 bytes with the Ctrl-Z at index 4, so 9 - 4 - 1 = 4.
      if (std::size_t at = expected.find("{after}"); at != std::string::npos) {
        expected.replace(at, 7, std::to_string(source.size() - source.find('\x1a') - 1));
      }
      TempDir dir;
      write_file(dir / "s.txt", source);
      // --check writes no help file and nothing to standard output, and fails only on an error;
      // warnings leave its status at 0.
      ToolRun check = run_command(dir.path(), {"--check", "s.txt"});
      EXPECT_EQ(check.error, with_count_of_findings(expected));
      EXPECT_EQ(check.output, "");
      EXPECT_EQ(check.status, c.error ? 1 : 0);
      EXPECT_FALSE(file_exists(dir / "s.hlp")) << "--check writes no help file";
      // Every case has a finding, so --strict always fails here.
      ToolRun strict = run_command(dir.path(), {"--check", "--strict", "s.txt"});
      EXPECT_EQ(strict.status, 1);
      ToolRun build = run_command(dir.path(), {"s.txt"});
      EXPECT_EQ(build.error, with_count_of_findings(expected));
      EXPECT_EQ(build.status, c.error ? 1 : 0);
      // A plain build writes s.hlp exactly when no finding is an error, with the same standard
      // error as --check.
      EXPECT_EQ(file_exists(dir / "s.hlp"), !c.error);
    }
  }
}

// Each limit where a finding starts, one byte either side, and findings in
// the order of their lines, whatever order the reader learns them in.
TEST(CommandLine, DiagnosticsAtTheirLimitsAndInLineOrder) {
  // Two bytes of label and 77 spaces make exactly 79 bytes, one whole piece; trailing blanks give
  // no "text after the name" warning.
  const std::string label_79 = "~a" + std::string(77, ' ');  // a whole piece
  struct Diagnosed {
    const char* what;
    std::string source;  // bytes as they are
    std::string error;   // standard error of --check, exactly
  };
  const Diagnosed cases[] = {
      {"a name of 19 characters", "~" + std::string(19, 'n') + "\n", ""},
      {"a label line of 79 bytes and its line feed", label_79 + "\nx\n", ""},
      {"a label line of 79 bytes and its CR LF", label_79 + "\r\nx\n", ""},
      {"a label line of 79 bytes, the last line", label_79, ""},
      {"a label line of 79 bytes and one byte more", label_79 + "b\nx\n",
       "s.txt:1: warning: label line 'a' is longer than 79 bytes; the rest of the "
       "line is body text\n"},
      {"one Ctrl-Z as the last byte", "~a\nx\n\x1a", ""},
      {"one byte after the Ctrl-Z", "~a\nx\n\x1ay",
       "s.txt:3: warning: Ctrl-Z ends the text here; the 1 byte after it is left "
       "out\n"},
      {"a NUL before a later finding", "~a\nx\0y\n~a\n"s,
       "s.txt:2: warning: NUL byte; the rest of its line piece is left out\n"
       "s.txt:3: warning: label 'a' is also on line 1; its block cannot be found by "
       "name\n"},
      {"a NUL in a file without label lines", "x\0y\n"s,
       "s.txt:1: warning: NUL byte; the rest of its line piece is left out\n"
       "s.txt: warning: no label lines; the help file has no index\n"},
      {"a NUL after the last finding", "~a\n~a\nx\0\n"s,
       "s.txt:2: warning: label 'a' is also on line 1; its block cannot be found by "
       "name\ns.txt:3: warning: NUL byte; the rest of its line piece is left out\n"},
  };
  for (const Diagnosed& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "s.txt", c.source);
    // Warnings alone leave --check at 0; with --strict the status is 1 exactly when standard error
    // is not empty.
    ToolRun check = run_command(dir.path(), {"--check", "s.txt"});
    EXPECT_EQ(check.error, with_count_of_findings(c.error));
    EXPECT_EQ(check.status, 0);
    ToolRun strict = run_command(dir.path(), {"--check", "--strict", "s.txt"});
    EXPECT_EQ(strict.status, c.error.empty() ? 0 : 1);
  }
}

TEST(CommandLine, StrictWritesNoHelpFileAfterAWarning) {
  const std::string source = "~a\n~a\n";
  // Under --strict the duplicate label's warning is reported as an error, no help file is written,
  // and the d.hlp from before keeps its bytes.
  run_case(
      {"--strict",
       {"--strict", "d.txt"},
       1,
       // Under --strict, a warning is an error, and labelled so.
       "d.txt:2: error: label 'a' is also on line 1; its block cannot be found by "
       "name\nquendral: d.hlp: not written: warnings count as errors with --strict\n",
       "",
       {{"d.txt", source}, {"d.hlp", "kept"}},
       {{"d.hlp", "kept"}}});
}

TEST(CommandLine, CheckTakesSeveralSourcesAndGoesOnAfterAFailure) {
  // --check goes through all three sources in order. The missing one sets the status to 1 but does
  // not stop the rest, topics.txt reports nothing, and no help file is written for any of them.
  run_case({"--check",
            {"--check", "topics.txt", "nosuch.txt", "bad.txt"},
            1,
            "quendral: nosuch.txt: cannot open: No such file or directory\n"
            "bad.txt: warning: no label lines; the help file has no index\n",
            "",
            {{"topics.txt", kWorkedSource}, {"bad.txt", "plain\n"}},
            {{"topics.hlp", std::nullopt}, {"bad.hlp", std::nullopt}}});
}

// The command line and the dialogue build the same bytes from the same source.
TEST(CommandLine, HelpFilesAreTheDialogues) {
  // The fixed seed makes the 40 rounds the same on every run; even rounds use random_source and
  // odd ones edge_source.
  std::mt19937 random(12);
  TempDir dir;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string source = round % 2 == 0 ? random_source(random) : edge_source(random);
    write_file(dir / "s.txt", source);
    // d.hlp comes from the built tool run as the dialogue, c.hlp from the command line in this
    // process; both read the same s.txt.
    ToolRun dialogue = run_tool(dir.path(), "s.txt d.hlp\n");
    ToolRun command = run_command(dir.path(), {"s.txt", "c.hlp"});
    EXPECT_EQ(command.status, dialogue.status);
    // Both runs must agree on whether a help file exists before their bytes are compared.
    EXPECT_EQ(file_exists(dir / "c.hlp"), file_exists(dir / "d.hlp"));
    if (file_exists(dir / "d.hlp")) {
      EXPECT_EQ(read_file(dir / "c.hlp"), read_file(dir / "d.hlp"));
    }
    // Both help files are removed so that a file left from an earlier round cannot make the next
    // round's existence check match.
    std::remove((dir / "c.hlp").c_str());
    std::remove((dir / "d.hlp").c_str());
  }
}

}  // namespace
}  // namespace quendral::testing
