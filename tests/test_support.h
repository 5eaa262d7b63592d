// Everything the unit tests share, in one include: see tests/support/.
#pragma once

#include <cstdio>

#include "tests/support/findings_count.h"
#include "tests/support/help_file_model.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/quiet_build.h"
#include "tests/support/random_sources.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_process.h"
#include "tests/support/tool_runs.h"

namespace quendral::testing {

// Whether a case of a table is left out here: on Windows, one that needs
// POSIX (`posix_only` says why, and is printed with its name); never on
// POSIX. Not in GoogleTest's words for a skipped test, which ctest would
// take for the whole test skipped, its other cases' failures unseen.
inline bool left_out_here([[maybe_unused]] const char* what,
                          [[maybe_unused]] const char* posix_only) {
#if defined(_WIN32)
  if (posix_only != nullptr) {
    std::printf("[ LEFT OUT ] case \"%s\": %s\n", what, posix_only);
    return true;
  }
#endif
  return false;
}

// What the system says of a name that goes on past a file as if it were a
// folder: Windows finds no such path.
#if defined(_WIN32)
inline constexpr char kThroughAFile[] = "No such file or directory";
#else
inline constexpr char kThroughAFile[] = "Not a directory";
#endif

// Why the cases that need them are POSIX's alone.
inline constexpr char kNeedsSymlink[] =
    "symbolic links need a privilege on Windows that a test cannot count on";
inline constexpr char kNeedsUmask[] = "Windows has no umask";
inline constexpr char kNeedsFileSizeLimit[] =
    "Windows has no per-process file size limit (RLIMIT_FSIZE)";

}  // namespace quendral::testing
