#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace quendral {

Status Status::last_system_error(Operation operation) { return system(operation, errno); }

bool Status::no_such_file() const { return code_ == ENOENT; }

std::string Status::reason() const {
  if (!reason_.empty()) return reason_;
  if (code_ == 0) return std::string();
  return std::strerror(code_);
}

}  // namespace quendral
