/*
 * Turns a failing HRESULT, any negative value, into an Error that names the call and shows the
 * code in hex; success returns quietly.
 */
#include "com/win32_com_check.h"

#include <cstdio>

#include "text/convert.h"
#include "text/error.h"

namespace adr::com {

void check(long hr, const char* what) {
    if (hr >= 0) return;
    char line[160];
    snprintf(line, sizeof line, "%s failed (HRESULT 0x%08lX)", what,
             static_cast<unsigned long>(hr));
    throw Error(err::kInvalidProcedureCall, T(line), u"kv_AdrBridge");
}

}  // namespace adr::com
