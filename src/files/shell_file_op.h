#pragma once
// Copy, move, delete and rename through the shell's file operation, with an
// arrival check of every copied entry and one error report with a retry.

#include <cstdint>
#include <optional>

#include "runtime/process_state.h"
#include "text/error.h"
#include "text/text.h"

namespace adr {

// lOperation: 1 move, 2 copy, 3 delete, 4 rename. sFrom and sTo hold one path
// or several separated by NUL characters; sFrom may hold "*" and "?". A
// directory target of a copy gets its trailing "\" written back to sTo.
// bNoErrorMessages: no error boxes of the shell and no report of our own;
// lFlags: further shell flags, added to those the other arguments give.
// True when the operation succeeded; never throws. lastError, when given,
// receives the error the call ended with (none on success): the shell's
// return code, or -1 for a cancel or a missing copy.
bool ShellFileOp(ProcessState& st, int32_t lOperation, Text& sFrom, Text& sTo, bool bConfirm,
                 bool bNoErrorMessages, int32_t lFlags, bool bNoProgress,
                 std::optional<Error>* lastError = nullptr);

// The operation's name in messages: "Verschieben", "Kopieren", "Löschen",
// "Umbenennen"; empty for another number.
Text operationName(int32_t lOperation);

}  // namespace adr
