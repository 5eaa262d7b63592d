#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/file.h"
#include "viewer/view.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  quendral::ViewOutput out;
  out.terminal = quendral::is_terminal(quendral::kStandardOutput);
  // Flushed at every call, so that a full disk or a closed pipe is found at
  // once, whatever the size of the output.
  out.write = [](std::string_view bytes) -> std::optional<std::string> {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
      return quendral::last_failure_reason();
    }
    return std::nullopt;
  };
  std::string err;
  int status = quendral::run_view(arguments, out, err);
  std::fwrite(err.data(), 1, err.size(), stderr);
  std::fflush(stderr);
  return status;
}
