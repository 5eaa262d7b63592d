// The quendral-view command: list, show and check the blocks of a help file,
// and give its help source back.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

inline constexpr int kViewOk = 0;
inline constexpr int kViewFailed = 1;
inline constexpr int kViewUsage = 2;

// Output gathered past this many bytes goes to `write` before more is added,
// so that a help source of any length passes through a bounded buffer.
inline constexpr std::size_t kViewOutputChunk = std::size_t{64} * 1024;

// Where standard output goes. Bytes gather in `text`; `write`, when set,
// takes them whenever more than kViewOutputChunk gather and once at the end,
// and gives the system's reason when it fails. Without it everything stays
// in `text`.
struct ViewOutput {
  std::string text;
  // Standard output is a terminal: block text shows control bytes escaped.
  bool terminal = false;
  std::function<std::optional<std::string>(std::string_view)> write;
  // Why a write failed; nothing more is written after that.
  std::optional<std::string> failure;
};

// Runs the command on `arguments` (without the program name), writing to
// `out` and gathering what goes to standard error in `err`. Returns the exit
// status; a failed write of standard output makes it kViewFailed.
int run_view(const std::vector<std::string>& arguments, ViewOutput& out,
             std::string& err);

}  // namespace quendral
