#pragma once
// The existence test on the local file system. Below the database layer,
// because opening a database tests its file this way; Uexist (src/files/)
// adds the server route on top.

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

// Uexist's answer without the server: the file (or, with dir, the directory)
// on disk. With quick a cheaper test may do (a listing, also for wildcards);
// on slow systems (slow-access factor above 2) the caller's quick is set to
// false. Reads the slow-access factor first when it is not known yet. Never
// throws.
bool existsOnDisk(ProcessState& st, TextView path, bool dir, bool& quick);
bool existsOnDisk(ProcessState& st, TextView path, bool dir = false);

// The file-system test with retries: the length first, then the attributes.
// A file counts when it has any of the read-only, hidden, system or archive
// bits; a directory with bDir. Never throws.
bool UexistLocal(ProcessState& st, TextView path, bool bDir, bool bQuick);

}  // namespace adr
