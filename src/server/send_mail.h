#pragma once
// The e-mail addresses of selected addresses (table Adr, column EMail) or
// contact persons (table SB, column SB_EMail) for the user's mail program.

#include <cstdint>

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

// Looks up the e-mail address of each element of idList (addresses, or
// "prefix;contact id" when the list holds a ";"), asks the user when some or
// all of them have none, and opens the mail program with the addresses
// joined by ";" — or, when want is "WANT" on entry, hands them back in want
// instead (want is "" otherwise). True when an element was selected and the
// user did not answer No.
bool SendMailToIds(ProcessState& st, TextView path, TextView idList, Text& want);

// Opens the user's mail program for the addresses (the translation of
// "Adresse" when there are none) through the desktop's handler of "mailto:".
// Throws what the handler's start throws.
void OpenMailClient(ProcessState& st, Text& addresses, int32_t hWnd);

// "mailto:" and the addresses, with the characters that would change what the
// link means (?, &, #, %, blanks, control characters) and those outside ASCII
// percent-encoded as UTF-8; ordinary addresses stand as they are.
Text mailtoUrl(TextView addresses);

}  // namespace adr
