#pragma once
// The optional plain-text trace "kvDebug.txt".

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

bool IsDebugOn(ProcessState& st);
Text GetDebugFileName(ProcessState& st);
void DebugLog(ProcessState& st, TextView line, bool newFile = false, bool keepName = false);
// A failure that nobody else would hear of (a pick that could not be stored):
// the line goes to the debug log whatever its switch, and to standard error.
void ReportLostWork(ProcessState& st, TextView line);

}  // namespace adr
