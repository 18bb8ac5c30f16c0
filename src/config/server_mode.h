#pragma once
// The server-mode test: whether the suite's data lives on a database server.
// Below the database layer, because opening a database and testing a file both
// ask it.

#include <cstdint>

#include "runtime/process_state.h"

namespace adr {

// kind receives the server kind; true in server mode (kind > 1). A kind of 1
// or more is asked once per process, 0 or less on every call.
bool IsServerMode(ProcessState& st, int16_t& kind);
bool IsServerMode(ProcessState& st);

}  // namespace adr
