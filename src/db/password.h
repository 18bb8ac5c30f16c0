#pragma once
// The database password that completes a ";pwd=" connect text. It is a setting
// (ADRBRIDGE_DB_PASSWORD) and is never logged, shown or written anywhere.

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

inline constexpr char16_t kPwdConnect[] = u";pwd=";

// The configured password, or the suite's default when the setting is unset or empty.
Text DbPassword(ProcessState& st);
// ";pwd=" followed by the password.
Text DbConnectText(ProcessState& st);

}  // namespace adr
