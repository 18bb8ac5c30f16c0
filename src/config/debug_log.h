#pragma once
// The optional plain-text trace "kvDebug.txt".

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

bool IsDebugOn(ProcessState& st);
Text GetDebugFileName(ProcessState& st);
void DebugLog(ProcessState& st, TextView line, bool newFile = false, bool keepName = false);

}  // namespace adr
