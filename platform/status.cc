/*
 * Turns a Status into message words. reason() gives the tool's own text when there is one,
 * otherwise strerror of the errno value, and nothing for success. failure_text puts the
 * operation's words before it, joined by ": ".
 */
#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace quendral {

Status Status::last_system_error(Operation operation) { return system(operation, errno); }

bool Status::no_such_file() const { return code_ == ENOENT; }

std::string Status::reason() const {
  if (!reason_.empty()) return reason_;
  // A refusal keeps code 0, so it only reaches this line with an empty reason, and then gives
  // empty words.
  if (code_ == 0) return std::string();
  return std::strerror(code_);
}

namespace {

std::string_view operation_words(Operation operation) {
  switch (operation) {
    case Operation::none:
    case Operation::open:
      return "cannot open";
    case Operation::create:
      return "cannot create";
    case Operation::read:
      return "cannot read";
    case Operation::write:
    case Operation::sync:
    case Operation::close:
    case Operation::rename:
      return "cannot write";
    case Operation::remove:
      return "cannot remove";
  }
  // Reached only for a value that names no enumerator, since the switch lists every one.
  return "cannot open";
}

}  // namespace

std::string failure_text(const Status& status) {
  std::string text(operation_words(status.operation()));
  text += ": ";
  text += status.reason();
  return text;
}

}  // namespace quendral
