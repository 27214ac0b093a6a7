// A small expected-style result: a value, or an error description. The core never throws; platform
// errors are turned into these at the backend edge.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace velk {

struct error {
  std::string message;
};

template <typename T>
class [[nodiscard]] result {
 public:
  // Implicit, so that a function returns a value or an error as it is.
  result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  result(error e) : state_(std::in_place_index<1>, std::move(e)) {}

  [[nodiscard]] bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  [[nodiscard]] const std::string& error_message() const { return std::get<1>(state_).message; }
  // The error, to pass on as another result's: `return parsed.failure();`.
  [[nodiscard]] error failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, error> state_;
};

template <>
class [[nodiscard]] result<void> {
 public:
  result() = default;
  result(error e) : error_(std::move(e)), failed_(true) {}

  [[nodiscard]] bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  [[nodiscard]] const std::string& error_message() const { return error_.message; }
  [[nodiscard]] error failure() const { return error_; }

 private:
  error error_;
  bool failed_ = false;
};

}  // namespace velk
