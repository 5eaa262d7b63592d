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
  ++(severity == Severity::error ? errors_ : warnings_);
  say(finding_text(file, line, severity, text));
}

void Messages::say_count_of_findings() {
  auto count = [](std::size_t n, std::string_view what) {
    return joined({std::to_string(n), " ", what, n == 1 ? "" : "s"});
  };
  if (warnings_ == 0 && errors_ == 0) return;
  if (errors_ == 0) return say(count(warnings_, "warning"));
  if (warnings_ == 0) return say(count(errors_, "error"));
  say(joined({count(warnings_, "warning"), " and ", count(errors_, "error")}));
}

int Messages::wrong_command_line(std::string_view what) {
  fail(what);
  say(joined({"Try '", program_, " --help' for more information."}));
  return kExitUsage;
}

}  // namespace quendral
