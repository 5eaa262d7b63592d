#include "platform/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace quendral::testing {
namespace {

TEST(Status, CarriesWhatFailedAndWhyInWords) {
  EXPECT_TRUE(Status().ok());
  EXPECT_EQ(Status().reason(), "");

  Status missing = Status::system(Operation::open, ENOENT);
  EXPECT_FALSE(missing.ok());
  EXPECT_TRUE(missing.no_such_file());
  EXPECT_EQ(missing.operation(), Operation::open);
  EXPECT_EQ(missing.reason(), "No such file or directory");

  errno = ENOSPC;
  Status full = Status::last_system_error(Operation::write);
  EXPECT_EQ(full.system_code(), ENOSPC);
  EXPECT_EQ(full.reason(), "No space left on device");

  // The tool's own refusals fail too, with no system code behind them, and
  // may name the line at fault.
  Status refused = Status::refused(Operation::none, "not a help file");
  refused.at_line(7);
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(refused.no_such_file());
  EXPECT_EQ(refused.system_code(), 0);
  EXPECT_EQ(refused.reason(), "not a help file");
  EXPECT_EQ(refused.line(), 7);

  // A failure whose system code was lost is still a failure in words: the
  // messages have always said what strerror says for it.
  EXPECT_EQ(Status::system(Operation::write, 0).reason(), std::strerror(0));
}

TEST(Status, ExpectedHoldsTheValueOrWhyNot) {
  Expected<std::string> value(std::string("topics"));
  ASSERT_TRUE(value);
  EXPECT_EQ(value->size(), 6u);
  Expected<std::string> failure(Status::system(Operation::read, EIO));
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.status().operation(), Operation::read);

  // Callers that only ask whether there is a value take it as an optional.
  std::optional<std::string> taken = Expected<std::string>(std::string("x"));
  EXPECT_EQ(taken, "x");
  std::optional<std::string> none =
      Expected<std::string>(Status::system(Operation::read, EIO));
  EXPECT_FALSE(none.has_value());
}

}  // namespace
}  // namespace quendral::testing
