// What quendral does for its command line once the options are read: build
// a help file, or check help sources, with every step and finding told on
// standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"

namespace quendral {

struct BuildOptions {
  bool verbose = false;  // tell each step
  bool strict = false;   // count warnings as errors
};

// Builds the help file `help_name` (default_help_file_name when none; "-"
// for standard output) from `source_name`. Returns the exit status.
int build_from_command_line(const std::string& source_name,
                            const std::optional<std::string>& help_name,
                            const BuildOptions& options, Messages& messages);

// Reads each source as a build would and tells its findings; writes nothing.
int check_sources(const std::vector<std::string>& sources, const BuildOptions& options,
                  Messages& messages);

// The help file's name when none is given: the source's name with its last
// extension replaced by .hlp, or .hlp added when it has none.
std::string default_help_file_name(const std::string& source);

}  // namespace quendral
