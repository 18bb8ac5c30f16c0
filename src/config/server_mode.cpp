/*
 * Caches the server kind in st.db.serverKind; server mode means a kind above 1.
 */
#include "config/server_mode.h"

#include "text/error.h"
#include "text/number.h"

namespace adr {

bool IsServerMode(ProcessState& st, int16_t& kind) {
    if (st.db.serverKind > 0) {
        kind = st.db.serverKind;
        return kind > 1;
    }
    // A kind of 0 or less, or a failed read, is stored too, so the next call asks again.
    kind = 0;
    skip([&] {
        if (const auto k = toInt16(st.settings.serverKind())) kind = *k;
    });
    st.db.serverKind = kind;
    return kind > 1;
}

bool IsServerMode(ProcessState& st) {
    int16_t kind = 0;
    return IsServerMode(st, kind);
}

}  // namespace adr
