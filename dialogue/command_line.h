// The command line: builds and checks for scripts and makefiles, with the
// usual conventions of GNU tools (cli/) and every message on standard error.
#pragma once

#include <string>
#include <vector>

#include "cli/output.h"

namespace quendral {

// Runs on `arguments` (without the program's name), writing --help and
// --version to `out` and every message to `err`, and returns the exit
// status. A help file named "-" goes to the process's standard output itself.
int run_command_line(const std::vector<std::string>& arguments, Output& out, Output& err);

}  // namespace quendral
