#pragma once
// The settings of a server process from its environment: positive whole
// numbers, anything else keeps the default. Both faces of the server (the
// session bus, COM) read their limits with these.

#include <chrono>
#include <cstddef>

#include "platform/environment.h"

namespace adr {

// Milliseconds up to a day.
std::chrono::milliseconds msSetting(const Environment& env, const char* name,
                                    std::chrono::milliseconds fallback);
// A count up to a million.
size_t countSetting(const Environment& env, const char* name, size_t fallback);

}  // namespace adr
