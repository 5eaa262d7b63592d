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
  // For a file that cannot be opened or read: what failed and the system's
  // words, for a program to say in its own; success for a fault in the file.
  Status status = {};
};

// A file that cannot be opened or read (`operation`) for `reason`.
inline ReadError file_error(Operation operation, const std::string& reason) {
  std::string what =
      operation == Operation::open ? "cannot be opened: " : "cannot be read: ";
  return ReadError{0, what + reason, Status::refused(operation, reason)};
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
