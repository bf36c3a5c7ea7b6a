// What a Status and a Result<T> keep of a failure.
#include "fileio/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(Status, KeepsTheMessageAndTheErrnoValueOfAFailure) {
  // A default Status is the success value: no message and an errno value of 0.
  const fileio::Status success;
  EXPECT_TRUE(success.ok());
  EXPECT_EQ(success.message(), "");
  EXPECT_EQ(success.error(), 0);

  // The first case is a failure with error() 0, so a zero there does not mean success; only ok()
  // or the conversion to bool tells.
  const struct {
    const char* what;
    fileio::Status status;
    std::string message;
    int error;
  } cases[] = {
      {"told", fileio::Status::failure("out.swf: cut short"), "out.swf: cut short", 0},
      {"told with a value", fileio::Status::failure("temp: No space", ENOSPC), "temp: No space", ENOSPC},
      {"from the system", fileio::Status::fromErrno(EXDEV), std::strerror(EXDEV), EXDEV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.status.ok());
    EXPECT_FALSE(static_cast<bool>(c.status));
    EXPECT_EQ(c.status.message(), c.message);
    EXPECT_EQ(c.status.error(), c.error);
  }
}

TEST(Result, HoldsAValueOrTheFailureThatKeptIt) {
  // A unique_ptr cannot be copied, so this compiles only if Result moves its value in.
  fileio::Result<std::unique_ptr<int>> made = std::make_unique<int>(7);
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE(made.status().ok());
  EXPECT_EQ(**made, 7);
  // value() on an rvalue moves the pointer out; "made" must not be read for its value afterwards.
  const std::unique_ptr<int> taken = std::move(made).value();  // a value that only moves
  EXPECT_EQ(*taken, 7);

  const fileio::Result<std::string> failed = fileio::Status::fromErrno(ENOENT);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.status().error(), ENOENT);
  EXPECT_EQ(failed.status().message(), std::strerror(ENOENT));

  // A success without a value is no value: still a failure.
  const fileio::Result<std::string> empty = fileio::Status();
  EXPECT_FALSE(empty.ok());
  // The status has to be a failure as well, or a caller passing it on would report success without
  // a value.
  EXPECT_FALSE(empty.status().ok());
}

}  // namespace
