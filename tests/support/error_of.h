#pragma once
// The error number a step fails with, 0 when it does not fail. Anything other
// than an Error still escapes and fails the test.

#include <cstdint>
#include <functional>
#include <optional>

#include "text/error.h"

namespace adr::test {

inline int32_t errorOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

// The error itself, for a look at its description; none when the step does not fail.
inline std::optional<Error> failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const Error& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace adr::test
