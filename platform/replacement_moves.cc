// What both forms of Replacement share: moving one hands its pending file
// over, so that exactly one of them removes or commits it.
#include <utility>

#include "platform/replacement.h"

namespace quendral {

Replacement::Replacement(Replacement&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      temporary_(std::move(other.temporary_)),
      identity_(other.identity_),
      in_place_(std::move(other.in_place_)),
      pending_(std::exchange(other.pending_, false)) {}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    temporary_ = std::move(other.temporary_);
    identity_ = other.identity_;
    in_place_ = std::move(other.in_place_);
    pending_ = std::exchange(other.pending_, false);
  }
  return *this;
}

}  // namespace quendral
