// The exit statuses of both programs, as GNU tools give them.
#pragma once

namespace quendral {

inline constexpr int kExitSuccess = 0;
// Anything that failed: a file, a write, an error found in a file.
inline constexpr int kExitFailure = 1;
// A wrong command line.
inline constexpr int kExitUsage = 2;

}  // namespace quendral
