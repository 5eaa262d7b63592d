// What both forms of Replacement share: moving one hands its pending file
// over, so that exactly one of them removes or commits it.
#include <cerrno>
#include <utility>

#include "platform/replacement.h"
#include "platform/signals.h"

namespace quendral {

Replacement::Replacement(Replacement&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      temporary_(std::move(other.temporary_)),
      identity_(other.identity_),
      in_place_(std::move(other.in_place_)),
      pending_(std::exchange(other.pending_, false)),
      cut_pending_(std::exchange(other.cut_pending_, false)) {}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    temporary_ = std::move(other.temporary_);
    identity_ = other.identity_;
    in_place_ = std::move(other.in_place_);
    pending_ = std::exchange(other.pending_, false);
    cut_pending_ = std::exchange(other.cut_pending_, false);
  }
  return *this;
}

bool Replacement::begin_writing() {
  if (!pending_ || !cut_pending_) return true;
  // Registered before it is emptied, both while the ending signals wait: no
  // signal finds the file emptied and kept, nor removes it still whole.
  EndingSignalsHeld held;
  remove_on_ending_signal(folder_, name_, identity_, &in_place_);
  if (!cut_to_empty(in_place_)) {
    int error = errno;
    forget_removal_on_ending_signal();
    errno = error;
    return false;
  }
  cut_pending_ = false;
  return true;
}

}  // namespace quendral
