#pragma once
// How an operation that can fail went, one type for the file routines and
// the builder alike: a Status is a success, or a failure with the message
// that tells the user what went wrong and, when the system said why, its
// errno value, which a caller tests to choose what to do next (a file
// system that cannot exchange two folders, a full disk). A Result<T> is the
// value a routine makes, or the failure that kept it from making one.

#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace fileio {

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status failure(std::string message, int error = 0) { return Status(std::move(message), error); }
  // A failure the system reported: its errno value, with the system's text
  // for it as the message.
  static Status fromErrno(int error) { return Status(std::strerror(error), error); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Empty for a success.
  const std::string& message() const { return message_; }
  // The errno value of the failure; 0 for a success or a failure the system
  // gave no value for.
  int error() const { return error_; }

 private:
  Status(std::string message, int error) : message_(std::move(message)), error_(error), failed_(true) {}

  std::string message_;
  int error_ = 0;
  bool failed_ = false;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts, as a return does
  // `failure` must be one: a Result without a value always says why.
  Result(Status failure) : status_(std::move(failure)) {  // NOLINT
    if (status_.ok()) status_ = Status::failure("no value");
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Success when there is a value.
  const Status& status() const { return status_; }

  // The value; only when ok().
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace fileio
