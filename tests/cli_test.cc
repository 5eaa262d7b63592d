// The command-line kit both programs share: GNU option parsing in every
// form, the standard options, the wording of failures and findings, names
// shown escaped, and output that keeps its first failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/program.h"

namespace quendral::testing {
namespace {

// Options as a program might have them: flags sharing starts, one with a
// value in both forms.
constexpr OptionSpec kOptions[] = {
    {"verbose", 'v', false}, {"check", 0, false},   {"checking", 0, false},
    {"strict", 0, false},    {"output", 'o', true},
};

// The parse as one line: options with their values, then the operands, or
// the error.
std::string parsed(const std::vector<std::string>& arguments) {
  // parse_options returns either a non-empty error or a command line; an error replaces the whole
  // result, so one bad argument hides every option parsed before it.
  ParsedCommandLine result = parse_options(kOptions, arguments);
  if (!result.error.empty()) return "error: " + result.error;
  std::string text;
  // Each option is printed as its full name even when a start was typed, so "--verb" appears as
  // "verbose"; options keep the order they were given in.
  for (const GivenOption& option : result.command_line.options) {
    text += std::string(option.name);
    // An empty value prints no "=", so "--output=" and an option without a value look alike: the
    // case {"--output="} expects "output |".
    if (!option.value.empty()) text += "=" + option.value;
    text += " ";
  }
  // The bar is always there, so an empty command line prints "|" and operands follow it each after
  // a space, as in "| a b".
  text += "|";
  for (const std::string& operand : result.command_line.operands) text += " " + operand;
  return text;
}

// "--vers", "--h", "-h" and "-V" parse although kOptions lists no help or version, so
// parse_options adds those options itself; "--verb" is unambiguous while "--ve" matches both
// verbose and version.
TEST(Options, GnuForms) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{}, "|"},
      {{"a", "b"}, "| a b"},
      {{"--verbose", "a"}, "verbose | a"},
      // Any unambiguous start, and the exact name even where it starts another.
      {{"--verb", "--check", "--checki", "--s", "a"},
       "verbose check checking strict | a"},
      {{"--vers"}, "version |"},
      {{"--h"}, "help |"},
      {{"-h", "-V"}, "help version |"},
      // Options anywhere before "--", which ends them; "-" is an operand.
      {{"a", "-v", "b"}, "verbose | a b"},
      {{"-", "--", "-v", "--check"}, "| - -v --check"},
      {{"--", "--"}, "| --"},
      // Bundled short options, and a value joined, after "=", or next.
      {{"-vV"}, "verbose version |"},
      {{"-vofile", "a"}, "verbose output=file | a"},
      {{"-o", "file", "a"}, "output=file | a"},
      {{"-o", "-v"}, "output=-v |"},
      {{"--output=x=y", "a"}, "output=x=y | a"},
      {{"--out", "--", "a"}, "output=-- | a"},
      {{"--output="}, "output |"},
      // The last value counts; every use is kept in order.
      {{"-oa", "-ob"}, "output=a output=b |"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += " " + argument;
    EXPECT_EQ(parsed(c.arguments), c.expected) << line;
  }
  // With "-oa -ob" both uses are kept, but value() gives the last one, "b"; an option never given
  // yields std::nullopt from value() and false from given().
  CommandLine command_line = parse_options(kOptions, {"-oa", "-ob"}).command_line;
  EXPECT_EQ(command_line.value("output"), "b");
  EXPECT_TRUE(command_line.given("output"));
  EXPECT_FALSE(command_line.given("verbose"));
  EXPECT_EQ(command_line.value("verbose"), std::nullopt);
}

TEST(Options, ErrorsInGnuWords) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--foo"}, "unrecognized option '--foo'"},
      {{"--foo=1"}, "unrecognized option '--foo=1'"},
      {{"--verbosely"}, "unrecognized option '--verbosely'"},
      {{"--ve"}, "option '--ve' is ambiguous"},
      {{"--che"}, "option '--che' is ambiguous"},
      {{"--ve=1"}, "option '--ve=1' is ambiguous"},
      {{"--"
        "=x"},
       "option '--=x' is ambiguous"},
      {{"-vx"}, "invalid option -- 'x'"},
      {{"--verbose=yes"}, "option '--verbose' takes no value"},
      {{"--verb="}, "option '--verbose' takes no value"},
      {{"--output"}, "option '--output' requires an argument"},
      {{"-o"}, "option requires an argument -- 'o'"},
      {{"-vo"}, "option requires an argument -- 'o'"},
      // Control bytes of the argument are shown escaped.
      {{"--a\x1b[2J"}, "unrecognized option '--a\\x1b[2J'"},
      {{"-\x07"}, "invalid option -- '\\x07'"},
      // The first error stops the parse.
      {{"--foo", "--bar"}, "unrecognized option '--foo'"},
  };
  // Every case has at least one argument, so arguments[0] exists to label a failing case.
  for (const Case& c : cases) {
    EXPECT_EQ(parsed(c.arguments), "error: " + c.error) << c.arguments[0];
  }
}

TEST(Messages, WordingOfFailuresAndFindings) {
  Output err;
  Messages messages("prog", err);
  messages.fail("write error: No space left on device");
  messages.fail_about("x\x1b.txt", "changed while it was read; build again");
  messages.fail_about("a.txt", Status::system(Operation::open, ENOENT));
  messages.fail_about("b.hlp", Status::refused(Operation::create, "no write permission"));
  messages.fail_about("c.txt", Status::system(Operation::read, EIO));
  messages.fail_about("d.hlp", Status::system(Operation::sync, ENOSPC));
  messages.fail_about("e.hlp", Status::system(Operation::rename, EXDEV));
  Status at_line = Status::refused(Operation::read, "not a help file");
  messages.fail_about("f.hlp", at_line.at_line(3));
  messages.finding("s\x1b.txt", 4, Severity::warning, "label 'a' is also on line 1");
  messages.finding("s.txt", 0, Severity::warning, "no label lines");
  messages.finding("s.txt", 32765, Severity::error, "block 'a' would start at ...");
  EXPECT_EQ(err.text(),
            "prog: write error: No space left on device\n"
            "prog: x\\x1b.txt: changed while it was read; build again\n"
            "prog: a.txt: cannot open: No such file or directory\n"
            "prog: b.hlp: cannot create: no write permission\n"
            "prog: c.txt: cannot read: Input/output error\n"
            "prog: d.hlp: cannot write: No space left on device\n"
            "prog: e.hlp: cannot write: Invalid cross-device link\n"
            "prog: f.hlp: line 3: cannot read: not a help file\n"
            "s\\x1b.txt:4: warning: label 'a' is also on line 1\n"
            "s.txt: warning: no label lines\n"
            "s.txt:32765: error: block 'a' would start at ...\n");
  Output usage;
  Messages told("quendral-view", usage);
  // wrong_command_line gives back kExitUsage and adds the "Try ... --help" line, naming the
  // program it was built with.
  EXPECT_EQ(told.wrong_command_line("missing FILE"), kExitUsage);
  EXPECT_EQ(usage.text(),
            "quendral-view: missing FILE\n"
            "Try 'quendral-view --help' for more information.\n");
}

// Bytes gather up to the limit, go to the sink past it and at flush; after a
// failure nothing more is written, and the first failure is kept.
TEST(Output, GathersAndKeepsTheFirstFailure) {
  // Trace with a limit of 3: "ab" stays gathered, "cd" brings 4 bytes and one write of "abcd", "e"
  // goes out at flush. "fghij" is the third write and fails with ENOSPC. The sink would answer EIO
  // to a fourth write, but none comes, so ENOSPC stays the status.
  std::vector<std::string> writes;
  int fail_after = 2;
  Output out(
      [&](std::string_view bytes) {
        writes.emplace_back(bytes);
        if (static_cast<int>(writes.size()) > fail_after) {
          return Status::system(Operation::write, writes.size() == 3 ? ENOSPC : EIO);
        }
        return Status();
      },
      3, false);
  out.put("ab");
  EXPECT_TRUE(writes.empty());
  out.put("cd");
  EXPECT_EQ(writes, (std::vector<std::string>{"abcd"}));
  out.put('e');
  EXPECT_TRUE(out.flush().ok());
  EXPECT_TRUE(out.flush().ok()) << "nothing gathered, nothing written";
  EXPECT_EQ(writes, (std::vector<std::string>{"abcd", "e"}));
  out.put("fghij");
  // The 5 bytes of "fghij" pass the limit of 3 at once and reach the sink as write 3, which fails.
  EXPECT_EQ(out.status().system_code(), ENOSPC);
  out.put("klmno");
  EXPECT_EQ(out.text(), "") << "nothing gathers after a failure";
  EXPECT_EQ(out.flush().system_code(), ENOSPC);
  EXPECT_EQ(writes.size(), 3u);

  // A default Output has no sink, so even twice kOutputGather bytes stay in text() after a flush.
  Output kept;
  kept.put(std::string(kOutputGather * 2, 'x'));
  EXPECT_TRUE(kept.flush().ok());
  EXPECT_EQ(kept.text().size(), kOutputGather * 2) << "without a sink, all is kept";
}

constexpr OptionSpec kProgramOptions[] = {{"check", 0, false}};
constexpr ProgramSpec kProgram = {"prog", "Usage: prog FILE\n", kProgramOptions};

struct Started {
  std::optional<int> finished;
  std::string out;
  std::string err;
};

// Each call gets fresh out and err Outputs with no sink, so their text is exactly what start
// wrote; finished is empty when start leaves the run to the program.
Started started(const std::vector<std::string>& arguments) {
  Output out;
  Output err;
  Messages messages(kProgram.name, err);
  Start start_of_run = start(kProgram, arguments, out, messages);
  return {start_of_run.finished, out.text(), err.text()};
}

TEST(Program, HelpVersionAndWrongCommandLines) {
  // "--he" is enough for help, and the operands around it are ignored once help is asked for.
  Started help = started({"x", "--he", "y"});
  EXPECT_EQ(help.finished, kExitSuccess);
  EXPECT_EQ(help.out, "Usage: prog FILE\n");
  EXPECT_EQ(help.err, "");
  for (const char* option : {"-V", "--version", "--vers"}) {
    Started shown_version = started({option});
    EXPECT_EQ(shown_version.finished, kExitSuccess) << option;
    EXPECT_TRUE(shown_version.out.starts_with("prog 1.")) << option;
    EXPECT_NE(shown_version.out.find("\nCopyright (c) "), std::string::npos) << option;
    EXPECT_NE(shown_version.out.find("MIT licence"), std::string::npos) << option;
  }
  // Help comes before the version when both are asked for.
  EXPECT_EQ(started({"-V", "-h"}).out, "Usage: prog FILE\n");
  // A wrong command line wins over help.
  Started wrong = started({"-h", "--bogus"});
  EXPECT_EQ(wrong.finished, kExitUsage);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err,
            "prog: unrecognized option '--bogus'\n"
            "Try 'prog --help' for more information.\n");
  // With only "check" among the program's options, "--ch" is unambiguous; start then ends nothing
  // and writes nothing, leaving the run to the program.
  Started run = started({"--ch", "a"});
  EXPECT_EQ(run.finished, std::nullopt);
  EXPECT_EQ(run.out + run.err, "");
}

// The sink fails every write, so the gathered "text" fails when finish flushes it: finish reports
// the write error and turns kExitSuccess into kExitFailure.
TEST(Program, FinishTellsAFailedWrite) {
  Output out([](std::string_view) { return Status::system(Operation::write, ENOSPC); },
             kOutputGather, false);
  Output err;
  Messages messages("prog", err);
  out.put("text");
  EXPECT_EQ(finish(out, messages, kExitSuccess), kExitFailure);
  EXPECT_EQ(err.text(), "prog: write error: No space left on device\n");
  Output fine;
  // When the output has nothing failed, finish hands back the status it was given, kExitUsage
  // here.
  EXPECT_EQ(finish(fine, messages, kExitUsage), kExitUsage);
}

}  // namespace
}  // namespace quendral::testing
