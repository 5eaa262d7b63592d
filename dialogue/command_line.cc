/*
 * Turns quendral's arguments into a build or a check. start parses them against kQuendral's usage
 * and options; when it reports the run already finished, that status is returned unchanged.
 * Otherwise run chooses between check_sources and build_from_command_line from the operands, and
 * finish receives its status along with the output stream. One Messages, bound to the error stream
 * under the program's name, carries every message.
 */
#include "dialogue/command_line.h"

#include <string_view>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/program.h"
#include "dialogue/build_command.h"
#include "platform/shown_text.h"

namespace quendral {

namespace {

constexpr std::string_view kUsage =
    "Usage: quendral [OPTION]... SOURCE [HELPFILE]\n"
    "       quendral --check [OPTION]... SOURCE...\n"
    "       quendral --help | --version\n"
    "Build a help file from a help source: an index of its blocks, one record per\n"
    "label line ~name, followed by the text with CR LF line ends. HELPFILE is\n"
    "SOURCE with its extension replaced by .hlp unless given; - writes the help\n"
    "file to standard output. Without arguments, quendral asks for both names on\n"
    "the console.\n"
    "\n"
    "  -v, --verbose  report each step on standard error\n"
    "      --check    report what each SOURCE holds that an author should fix;\n"
    "                 write no help file\n"
    "      --strict   count warnings as errors: write no help file after one\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Diagnostics read SOURCE:LINE: warning: ... or SOURCE:LINE: error: ...\n"
    "Exit status: 0 on success, 1 on any failure, 2 for a wrong command line.\n";

constexpr std::string_view kVerbose = "verbose";
constexpr std::string_view kCheck = "check";
constexpr std::string_view kStrict = "strict";

// A short letter of 0 gives check and strict only their long forms, as the usage text lists them.
constexpr OptionSpec kOptions[] = {
    {kVerbose, 'v', false},
    {kCheck, 0, false},
    {kStrict, 0, false},
};

constexpr ProgramSpec kQuendral = {"quendral", kUsage, kOptions};

// A build names a source and at most a help file; a check, any number of
// sources.
int run(const CommandLine& command_line, Messages& messages) {
  const std::vector<std::string>& operands = command_line.operands;
  bool check = command_line.given(kCheck);
  if (operands.empty()) return messages.wrong_command_line("missing SOURCE");
  // Example: quendral a.src a.hlp extra is refused over the third operand, shown through
  // shown_text; with --check the same three operands are all sources.
  if (!check && operands.size() > 2) {
    return messages.wrong_command_line(
        joined({"too many arguments: ", shown_text(operands[2])}));
  }
  // The fields go in BuildOptions' order: verbose, then strict.
  BuildOptions options{command_line.given(kVerbose), command_line.given(kStrict)};
  if (check) return check_sources(operands, options, messages);
  std::optional<std::string> help_name;
  // With one operand help_name stays empty, which leaves the help file's name to the build's
  // default.
  if (operands.size() > 1) help_name = operands[1];
  return build_from_command_line(operands[0], help_name, options, messages);
}

}  // namespace

int run_command_line(const std::vector<std::string>& arguments, Output& out,
                     Output& err) {
  Messages messages(kQuendral.name, err);
  Start started = start(kQuendral, arguments, out, messages);
  if (started.finished) return *started.finished;
  return finish(out, messages, run(started.command_line, messages));
}

}  // namespace quendral
