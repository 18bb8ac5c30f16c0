#pragma once
// Deleting files: the plain delete (with a database's companion files) and
// the delete into the desktop's trash.

#include "runtime/process_state.h"
#include "text/text.h"
#include "text/variant.h"

namespace adr {

// Deletes the file; true when it is gone. With vIsDatabase (a variant holding
// a boolean) also the files that belong to the database: the lock file
// ("<path>-lock"), SQLite's "-journal", "-wal" and "-shm" files, and the
// lock file name of the suite's rule (the path without its last three
// characters, followed by "LDB"); a database still open (its lock file held
// by anyone, or SQLite's locks held by a program outside the library) is not
// deleted at all and answers false. bViaShell deletes into
// the trash first (ShellKill). Never throws.
bool Unserkill(ProcessState& st, TextView sPath, const Variant& vIsDatabase, bool& bViaShell,
               bool bDontLook4SQLTempTables = false);
bool Unserkill(ProcessState& st, TextView sPath, const Variant& vIsDatabase = Variant(false));

// Deletes into the desktop's trash, from where the user can restore it. A
// file outside the local drives (any drive but C: and D:, a share, a host
// path on a network file system) first gets a copy in the local trash, made
// through the temporary directory, so it can be restored even when the
// network's trash is out of reach. Never throws.
bool ShellKill(ProcessState& st, Text& sPath, bool bConfirm, bool bNoErrorMessages,
               bool bDontLook4SQL = false);

// Whether a path lies on one of the local drives in the sense of ShellKill.
bool onLocalDrive(ProcessState& st, TextView path);

}  // namespace adr
