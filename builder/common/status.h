#pragma once
// What the builder's operations say about how they went: a success, or a
// failure with the message that tells the user what went wrong. A routine
// whose return value the program itself names (a count, 0 or -1 to the
// window) keeps it; the rest return a Status.

#include <string>
#include <utility>

namespace builder {

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status failure(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Empty for a success.
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : message_(std::move(message)), failed_(true) {}

  std::string message_;
  bool failed_ = false;
};

}  // namespace builder
