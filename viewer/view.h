// The quendral-view command: list, show and check the blocks of a help file.
#pragma once

#include <string>
#include <vector>

namespace quendral {

inline constexpr int kViewOk = 0;
inline constexpr int kViewFailed = 1;
inline constexpr int kViewUsage = 2;

// Runs the command on `arguments` (without the program name), gathering what
// goes to standard output in `out` and to standard error in `err`. Returns
// the exit status.
int run_view(const std::vector<std::string>& arguments, std::string& out,
             std::string& err);

}  // namespace quendral
