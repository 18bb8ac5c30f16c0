#pragma once
// The error number a step fails with, 0 when it does not fail. Anything other
// than an Error still escapes and fails the test.

#include <cstdint>
#include <functional>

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

}  // namespace adr::test
