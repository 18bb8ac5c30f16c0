#pragma once
// What the file services share: the program's name for titles, the
// temporary directory, and NUL-separated path lists.

#include <cstdint>

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

// The text before "__" when the upper-cased name holds "__", else the text
// before "-RIBBON" when it holds that, else the name unchanged.
Text ProgramBaseName(TextView name);
// ProgramBaseName of the running program's name (without its extension).
Text programTitleName(ProcessState& st);

// The value of TEMP, else TMP, else the host's temporary folder; ending in
// "\" (a host folder ends in "/").
Text TempDirectory(ProcessState& st);

// The number of entries of a NUL-separated list; one trailing NUL ends the
// list without making an entry of its own. 0 for an empty text.
int32_t listCount(TextView list);
// The entry at a 1-based position; empty past the end.
Text listEntry(TextView list, int32_t position);
// The list for a message: every NUL shown as " ; ".
Text shownList(TextView list);

}  // namespace adr
