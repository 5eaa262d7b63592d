// Standard error as the programs end a run with findings: the findings, then
// their count ("1 warning and 2 errors"), for tests that state the findings.
#pragma once

#include <string>

namespace quendral::testing {

// `err` with the count of its "FILE:LINE: warning:" and "...: error:" lines
// added at its end.
inline std::string with_count_of_findings(const std::string& err) {
  std::size_t warnings = 0;
  std::size_t errors = 0;
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    std::string line = err.substr(at, end - at);
    bool program_message = line.rfind("quendral", 0) == 0;
    if (!program_message && line.find(": warning: ") != std::string::npos) {
      ++warnings;
    } else if (!program_message && line.find(": error: ") != std::string::npos) {
      ++errors;
    }
    at = end;
  }
  auto count = [](std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  std::string line;
  if (warnings > 0 && errors > 0) {
    line = count(warnings, "warning") + " and " + count(errors, "error");
  } else if (warnings > 0) {
    line = count(warnings, "warning");
  } else if (errors > 0) {
    line = count(errors, "error");
  } else {
    return err;
  }
  // The count ends the run, after any later message.
  return err + line + "\n";
}

}  // namespace quendral::testing
