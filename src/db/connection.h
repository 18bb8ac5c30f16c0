#pragma once
// Opening and closing the system's databases.

#include <cstdint>
#include <memory>

#include "runtime/dao/dao.h"
#include "runtime/process_state.h"
#include "text/variant.h"

namespace adr {

// The one way a database is opened: completes the password of a ";pwd="
// connect text, retries a failed open, and swallows (or, with raiseErrors,
// throws) the final error. nullptr when it could not be opened.
std::shared_ptr<dao::Database> OpenDb(ProcessState& st, TextView path, bool exclusive,
                                      const Variant& readOnly, Variant& connect, bool raiseErrors);
// The usual call: OpenDb(path, exclusive, readOnly, ";pwd=", false).
std::shared_ptr<dao::Database> OpenDb(ProcessState& st, TextView path, bool exclusive = false,
                                      const Variant& readOnly = Variant(false));
// Closes, empties the variable, releases read locks; always true.
bool CloseDb(ProcessState& st, std::shared_ptr<dao::Database>& db);
void FreeLocks(ProcessState& st);
// kind receives the server kind; true in server mode (kind > 1).
bool IsServerMode(ProcessState& st, int16_t& kind);
bool IsServerMode(ProcessState& st);

}  // namespace adr
