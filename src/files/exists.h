#pragma once
// The one existence test of the system.

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

// True when the file (or, with bDir, the directory) exists. May set the
// caller's bQuick to false on slow systems. Never throws.
bool Uexist(ProcessState& st, TextView path, bool bDir, bool bLocalOnly, bool& bQuick);
bool Uexist(ProcessState& st, TextView path, bool bDir = false, bool bLocalOnly = false);

}  // namespace adr
