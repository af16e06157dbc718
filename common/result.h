#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kuvo3 {

// A failure as a value: the text that the user is shown.
struct Failure {
    std::string message;
};

// Either a value or the failure that prevented it.
template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}   // NOLINT(google-explicit-constructor)
    Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<T>(state_); }
    T& value() & { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    const std::string& error() const { return std::get<Failure>(state_).message; }

private:
    std::variant<T, Failure> state_;
};

}  // namespace kuvo3
