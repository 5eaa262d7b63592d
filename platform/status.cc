#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace quendral {

Status Status::last_system_error(Operation operation) { return system(operation, errno); }

bool Status::no_such_file() const { return code_ == ENOENT; }

std::string Status::reason() const {
  if (ok()) return std::string();
  if (!reason_.empty()) return reason_;
  // A failure whose system code was lost still gets the system's words for
  // 0, as strerror has always given them.
  return std::strerror(code_);
}

}  // namespace quendral
