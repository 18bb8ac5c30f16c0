#pragma once
// Directory keys of "Datei Verzeichnisse", program paths, network detection.

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

// The directory of a key, ending in "\" or ":"; empty (and, unless quiet, the
// "INSTALLATIONS-FEHLER" box) when the key is missing.
Text GetDirectory(ProcessState& st, TextView key, bool quiet = false, bool dotNet = false);
void DetectNetworkInstall(ProcessState& st, TextView directory, TextView upperKey);
// The full path of a suite program, e.g. "AdrCenter.exe".
Text GetEXEmitPfad(ProcessState& st, TextView name);
Text FileNameOfPath(TextView path, bool withoutExtension);
Text GetDotNetFolder();

}  // namespace adr
