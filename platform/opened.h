// The result of opening something: it, or why not.
#pragma once

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quendral {

// Why a file was not opened: the system's reason (an errno value), or one of
// the tool's own refusals, such as a directory given as a help source.
struct OpenFailure {
  int system_error = 0;
  std::string_view refusal;

  static OpenFailure from_system() { return {errno, {}}; }
  // Nothing of that name exists, as opposed to a name that cannot be used.
  bool no_such_file() const { return system_error == ENOENT; }
  static OpenFailure refused(std::string_view why) { return {0, why}; }
};

inline std::string describe(const OpenFailure& failure) {
  if (!failure.refusal.empty()) return std::string(failure.refusal);
  return std::strerror(failure.system_error);
}

// Reads like std::optional, and tells why when there is nothing.
template <typename T>
class Opened {
 public:
  Opened(T value) : state_(std::move(value)) {}
  Opened(OpenFailure failure) : state_(failure) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  const OpenFailure& failure() const { return std::get<1>(state_); }
  // For callers that only ask whether it opened.
  operator std::optional<T>() && {
    if (!has_value()) return std::nullopt;
    return std::move(std::get<0>(state_));
  }

 private:
  std::variant<T, OpenFailure> state_;
};

}  // namespace quendral
