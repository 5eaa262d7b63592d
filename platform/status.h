// What an operation came to: success, or what failed and why. One type for
// every layer, as the system reports a failure once and each program turns
// it into words in one place.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quendral {

// What was being done when it failed; a program chooses the words for it.
enum class Operation { none, open, create, read, write, sync, close, rename, remove };

class Status {
 public:
  // Success.
  Status() = default;

  // Failed with the system's reason, an errno value. The Windows form of
  // platform/ maps the system's own errors to these, so that both systems
  // give the same words for the same reason.
  static Status system(Operation operation, int code) {
    return Status(operation, code, std::string());
  }
  // Failed with the system's reason of the moment (errno): call it before
  // anything else can fail.
  static Status last_system_error(Operation operation);
  // Refused by the tool itself, for the reason given.
  static Status refused(Operation operation, std::string reason) {
    return Status(operation, 0, std::move(reason));
  }

  bool ok() const { return operation_ == Operation::none; }
  Operation operation() const { return operation_; }
  // The errno value; 0 for success and for the tool's own refusals.
  int system_code() const { return code_; }
  // Nothing of that name exists, as opposed to a name that cannot be used.
  bool no_such_file() const;
  // The line at fault (of the file the message is about), 0 for none.
  std::int64_t line() const { return line_; }
  Status& at_line(std::int64_t line) {
    line_ = line;
    return *this;
  }
  // The reason in words: the system's ("No such file or directory") or the
  // tool's own. Empty for success.
  std::string reason() const;

 private:
  Status(Operation operation, int code, std::string reason)
      : operation_(operation == Operation::none ? Operation::open : operation),
        code_(code),
        reason_(std::move(reason)) {}

  Operation operation_ = Operation::none;
  int code_ = 0;
  std::string reason_;
  std::int64_t line_ = 0;
};

// A failure in the words every message of the tools uses, what failed and
// why: "cannot open: No such file or directory". Writing, syncing, closing
// and renaming a file all say "cannot write": a file is written only once
// it is in its place.
std::string failure_text(const Status& status);

// A value, or the status that tells why there is none.
template <typename T>
class Expected {
 public:
  Expected(T value) : state_(std::move(value)) {}
  Expected(Status failure) : state_(std::move(failure)) {
    assert(!std::get<1>(state_).ok() && "a failure must say why");
  }

  bool has_value() const { return state_.index() == 0; }
  bool ok() const { return has_value(); }
  explicit operator bool() const { return has_value(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // Why there is no value; only when there is none.
  const Status& status() const { return std::get<1>(state_); }

 private:
  std::variant<T, Status> state_;
};

}  // namespace quendral
