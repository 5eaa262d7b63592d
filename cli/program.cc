/*
 * Frames each run. start parses the command line and ends the run at once for an error, for --help
 * or for --version, in that order of precedence. finish flushes standard output and turns a failed
 * flush into a message and the failure status.
 */
#include "cli/program.h"

#include "cli/exit_status.h"

namespace quendral {

namespace {

constexpr std::string_view kCopyright =
    "Copyright (c) 2026 the QUENDRAL developers.\n"
    "MIT licence: you may use, copy, change and share it; it comes with no warranty.\n";

}  // namespace

std::string version_text(std::string_view program) {
  return joined({program, " " QUENDRAL_VERSION "\n", kCopyright});
}

Start start(const ProgramSpec& program, const std::vector<std::string>& arguments,
            Output& out, Messages& messages) {
  ParsedCommandLine parsed = parse_options(program.options, arguments);
  Start started{std::move(parsed.command_line), std::nullopt};
  if (!parsed.error.empty()) {
    started.finished = messages.wrong_command_line(parsed.error);
  } else if (started.command_line.given(kHelpOption)) {
    out.put(program.usage);
    started.finished = finish(out, messages, kExitSuccess);
  } else if (started.command_line.given(kVersionOption)) {
    out.put(version_text(program.name));
    started.finished = finish(out, messages, kExitSuccess);
  }
  return started;
}

int finish(Output& out, Messages& messages, int status) {
  // The failed write is told here, once, after all output, with the reason kept from the first
  // failure.
  if (out.flush().ok()) return status;
  messages.fail(joined({"write error: ", out.status().reason()}));
  return kExitFailure;
}

}  // namespace quendral
