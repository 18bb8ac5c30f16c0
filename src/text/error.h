#pragma once
// How failures travel inside the system: an error number (the platform's and
// the database engine's numbers: 53, 3024, 3265, 3356, ...; all named in
// error_numbers.h) and a description.
// No exception leaves a public routine; each routine either skips a failing
// step or traps it in its own handler.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "text/error_numbers.h"
#include "text/text.h"

namespace adr {

namespace err {
#define ADR_ERROR_NAME(name, number, description) inline constexpr int32_t name = number;
ADR_ERROR_NUMBERS(ADR_ERROR_NAME)
#undef ADR_ERROR_NAME
}  // namespace err

// The description of an error number from the table in error_numbers.h, with
// detail (a name, a path, the engine's message) in place of its "|". An
// unknown number is described by the detail alone ("" without one).
Text standardDescription(int32_t number, TextView detail = {});

class Error : public std::exception {
  public:
    Error(int32_t number, Text description, Text source = Text());
    // With the standard description of the number.
    explicit Error(int32_t number);

    int32_t number() const { return number_; }
    const Text& description() const { return description_; }
    const Text& source() const { return source_; }
    const char* what() const noexcept override { return what_.c_str(); }

  private:
    int32_t number_;
    Text description_;
    Text source_;
    std::string what_;
};

// Turns whatever a step threw into an Error (foreign exceptions become error 5,
// "Invalid procedure call", with their message).
Error toError(std::exception_ptr p);

// Runs one step in skipping mode: a failure is swallowed and handed back, and
// the caller goes on with its next step.
template <class Step>
std::optional<Error> skip(Step&& step) noexcept {
    try {
        step();
        return std::nullopt;
    } catch (...) {
        return toError(std::current_exception());
    }
}

}  // namespace adr
