#pragma once
// Access to the suite's settings file "Tenderix.INI" and the values read from it once.

#include <cstdint>

#include "runtime/process_state.h"
#include "text/variant.h"

namespace adr {

inline constexpr char16_t kIniFileName[] = u"Tenderix.INI";
inline constexpr char16_t kEntryNotFound[] = u"Entry Not Found";

// A missing or empty key gives the default (written back when it is a non-empty
// value); a present value comes back as text when the default is text, else as
// its leading number.
Variant ReadIniValue(ProcessState& st, TextView section, TextView key, const Variant& defaultValue);
// Non-zero on success.
int16_t WriteIniValue(ProcessState& st, TextView section, TextView key, const Variant& value);
// With a trailing backslash; empty on failure.
Text GetWindowsDir(ProcessState& st);
void ReadSlowAccessFactor(ProcessState& st);
bool ReadShowClassicMenu(ProcessState& st, Text& value);

}  // namespace adr
