#pragma once
// Every user-visible text passes through TRT before it is shown.

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

// The text in the user's language; unchanged while no translator is installed.
Text TRT(ProcessState& st, TextView text);

}  // namespace adr
