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
  // Standard output is a terminal: block text shows control bytes escaped,
  // a block has a title and the listing a header.
  bool terminal = false;
  // The terminal's width, when it says: a shown block's long lines are
  // wrapped at word boundaries to it. 0 for none.
  std::size_t columns = 0;
  // Cleared by --no-pager: the program then never starts a pager.
  bool may_page = true;
  // Set by -o: the program writes this file, replaced whole, in place of
  // standard output, and only when the command succeeds.
  std::optional<std::string> to_file;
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
