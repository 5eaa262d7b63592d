/*
 * Builds every line a program writes on standard error and hands each one, with its line end, to
 * the error Output in a single put. Failures start with the program's name and pass names through
 * shown_text, findings take the FILE:LINE form, and a wrong command line adds a pointer to --help
 * and returns the usage status.
 */
#include "cli/messages.h"

#include "cli/exit_status.h"
#include "platform/shown_text.h"

namespace quendral {

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

std::string finding_text(std::string_view file, std::int64_t line, Severity severity,
                         std::string_view text) {
  std::string at = line > 0 ? joined({":", std::to_string(line)}) : std::string();
  return joined({shown_text(file), at,
                 severity == Severity::error ? ": error: " : ": warning: ", text});
}

void Messages::say(std::string_view line) {
  std::string text(line);
  text += '\n';
  err_.put(text);
}

void Messages::fail(std::string_view what) { say(joined({program_, ": ", what})); }

void Messages::fail_about(std::string_view name, std::string_view what) {
  fail(joined({shown_text(name), ": ", what}));
}

void Messages::fail_about(std::string_view name, const Status& status) {
  std::string line =
      status.line() > 0 ? joined({"line ", std::to_string(status.line()), ": "}) : "";
  fail_about(name, joined({line, failure_text(status)}));
}

void Messages::finding(std::string_view file, std::int64_t line, Severity severity,
                       std::string_view text) {
  say(finding_text(file, line, severity, text));
}

int Messages::wrong_command_line(std::string_view what) {
  fail(what);
  say(joined({"Try '", program_, " --help' for more information."}));
  return kExitUsage;
}

}  // namespace quendral
