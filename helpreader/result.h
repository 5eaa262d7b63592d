// A value, or why there is none: how the help reader reports failure.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "platform/status.h"

namespace quendral {

struct ReadError {
  // The help file line at fault; 0 when no one line is (the file cannot be
  // opened or read).
  std::int64_t line = 0;
  std::string message;
  // For a file that cannot be opened or read: what failed and why, which
  // `message` says in words; success for a fault in the file.
  Status status = {};
};

// A file that cannot be opened or read.
inline ReadError file_error(const Status& status) {
  return ReadError{0, failure_text(status), status};
}
// The same for a reason in words, such as the system's of the moment.
inline ReadError file_error(Operation operation, const std::string& reason) {
  return file_error(Status::refused(operation, reason));
}

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(ReadError error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const ReadError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, ReadError> state_;
};

}  // namespace quendral
