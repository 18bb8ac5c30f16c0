#pragma once
// The pieces of a Windows-form path.

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

struct PathParts {
    Text drive;     // "C:"; the current directory's drive for a path without one; "" for UNC
    Text dir;       // "\Daten\Projekte"; no trailing "\" except a lone one
    Text fileName;  // "P1.KV3OB"
    Text driveDir;  // "C:\Daten\Projekte"
    Text baseName;  // "P1"
    Text ext;       // "KV3OB"; "" when the name has no "." after its first character
};

// A path without any "\" is taken relative to the current directory.
PathParts SplitPath(ProcessState& st, TextView path);

}  // namespace adr
