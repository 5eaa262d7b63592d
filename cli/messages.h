// What the programs say on standard error, in one wording for both: names
// shown (shown_text) so that no byte can drive a terminal, "PROG: NAME: what failed:
// reason" for failures, "FILE:LINE: warning: ..." for findings in a file, and
// "Try 'PROG --help'" after a wrong command line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "cli/output.h"
#include "platform/status.h"

namespace quendral {

// The parts one after the other. Appended: GCC 12 at -O3 warns falsely about
// chains of operator+ that begin with a literal.
std::string joined(std::initializer_list<std::string_view> parts);

enum class Severity { warning, error };

// "FILE:LINE: warning: text", or "FILE: warning: text" for line 0, with FILE
// shown escaped.
std::string finding_text(std::string_view file, std::int64_t line, Severity severity,
                         std::string_view text);

// A program's messages on its standard error, each line written at once.
class Messages {
 public:
  Messages(std::string_view program, Output& err) : program_(program), err_(err) {}

  std::string_view program() const { return program_; }
  // A line as it is.
  void say(std::string_view line);
  // "PROG: what".
  void fail(std::string_view what);
  // "PROG: NAME: what".
  void fail_about(std::string_view name, std::string_view what);
  // "PROG: NAME: [line N: ]cannot ...: reason".
  void fail_about(std::string_view name, const Status& status);
  void finding(std::string_view file, std::int64_t line, Severity severity,
               std::string_view text);
  // "PROG: what" and where to read more; returns kExitUsage.
  int wrong_command_line(std::string_view what);

 private:
  std::string_view program_;
  Output& err_;
};

}  // namespace quendral
