#pragma once
// How failures travel inside the system: an error number (the platform's and
// the database engine's numbers: 53, 3024, 3265, 3356, ...) and a description.
// No exception leaves a public routine; each routine either skips a failing
// step or traps it in its own handler.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "text/text.h"

namespace adr {

namespace err {
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileAlreadyExists = 58;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathNotFound = 76;
inline constexpr int32_t kPathFileAccess = 75;
inline constexpr int32_t kObjectRequired = 424;
inline constexpr int32_t kCannotCreateObject = 429;
inline constexpr int32_t kJetFileNotFound = 3024;
inline constexpr int32_t kJetNotValidPassword = 3031;
inline constexpr int32_t kJetInUse = 3045;
inline constexpr int32_t kJetItemNotFound = 3265;
inline constexpr int32_t kJetExclusive = 3356;
}  // namespace err

// The platform's standard description of an error number, "" when unknown.
Text standardDescription(int32_t number);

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
