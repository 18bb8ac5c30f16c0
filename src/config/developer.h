#pragma once
// The developer-machine switch and the developer-only message boxes it enables.

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

// True on a developer's machine: the marker file (ADRBRIDGE_DEVELOPER_MARKER,
// default "adrbridge-developer-machine" in the Windows directory) exists.
// Asked once per process.
bool bIstEntwicklung(ProcessState& st);

// On developer machines only: a system-modal box titled "bIstEntwicklung"
// (or the given title), German and untranslated. style is added to 4096.
void DeveloperMessage(ProcessState& st, TextView text, int style = 0,
                      TextView title = u"bIstEntwicklung");

}  // namespace adr
