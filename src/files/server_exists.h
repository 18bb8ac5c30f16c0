#pragma once
// Existence of the suite's data files that live as rows on the database
// server in server mode. Outside server mode each answers false.

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

// The path's file name stored with that type in "KVFiles".
bool Server_FileExistsInKVFiles(ProcessState& st, TextView path, TextView fileType);
// A template of that file name in "Vorlagen".
bool Server_VorlageExists(ProcessState& st, TextView fileName);
// The project object that a project file stands for.
bool Server_ProjectFileExists(ProcessState& st, TextView path);

}  // namespace adr
