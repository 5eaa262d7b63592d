// The start and end of every run of either program: the command line
// parsed, --help and --version answered, a wrong command line told, and
// standard output written out with a failed write told.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/output.h"

namespace quendral {

// "PROG VERSION", the copyright and the licence.
std::string version_text(std::string_view program);

// What a program tells the kit about itself.
struct ProgramSpec {
  std::string_view name;
  std::string_view usage;               // the text of --help
  std::span<const OptionSpec> options;  // its own, besides --help and --version
};

// The start of every run: the command line parsed, and a wrong one told, or
// --help or --version written, in which case the run is over and `finished`
// holds its exit status.
struct Start {
  CommandLine command_line;
  std::optional<int> finished;
};
Start start(const ProgramSpec& program, const std::vector<std::string>& arguments,
            Output& out, Messages& messages);

// The end of every run: what standard output still holds written out, and a
// failed write told. Returns `status`, or kExitFailure after a failed write.
int finish(Output& out, Messages& messages, int status);

}  // namespace quendral
