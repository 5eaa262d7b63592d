// The quendral-view command: list, show and check the blocks of a help file,
// and give its help source back.
#pragma once

#include <string>
#include <vector>

#include "cli/output.h"

namespace quendral {

// Runs the command on `arguments` (without the program name), writing
// standard output to `out` (block text escaped when it is a terminal) and
// every message and --check finding to `err`. Returns the exit status; a
// failed write of standard output makes it kExitFailure.
int run_view(const std::vector<std::string>& arguments, Output& out, Output& err);

}  // namespace quendral
