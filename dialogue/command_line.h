// The command line: builds and checks for scripts and makefiles, with the
// usual conventions of GNU tools and every message on standard error.
#pragma once

#include <string>
#include <vector>

namespace quendral {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs on `arguments` (without the program's name) and returns the exit
// status.
int run_command_line(const std::vector<std::string>& arguments);

// The help file's name when none is given: the source's name with its last
// extension replaced by .hlp, or .hlp added when it has none.
std::string default_help_file_name(const std::string& source);

}  // namespace quendral
