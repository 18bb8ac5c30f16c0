#pragma once
// The one existence test of the system. The local route (existsOnDisk,
// UexistLocal) lives below the database layer, in config/local_exists.h.

#include "config/local_exists.h"
#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

// True when the file (or, with bDir, the directory) exists. In server mode the
// suite's data files are looked up on the server unless bLocalOnly (programs,
// libraries and INI files always on disk). With bQuick a cheaper test may do;
// on slow systems (slow-access factor above 2) the caller's bQuick is set to
// false. Never throws.
bool Uexist(ProcessState& st, TextView path, bool bDir, bool bLocalOnly, bool& bQuick);
bool Uexist(ProcessState& st, TextView path, bool bDir = false, bool bLocalOnly = false);

}  // namespace adr
