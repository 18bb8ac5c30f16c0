/*
 * Caches, once per process, whether the developer marker file exists, and shows developer-only
 * boxes only when it does.
 */
#include "config/developer.h"

#include "messages/error_report.h"
#include "text/convert.h"
#include "text/error.h"

namespace adr {

bool bIstEntwicklung(ProcessState& st) {
    if (st.config.developerMachine) return *st.config.developerMachine;
    bool developer = false;
    skip([&] {
        const auto marker = st.platform.env.get("ADRBRIDGE_DEVELOPER_MARKER");
        const Text path = marker && !marker->empty() ? fromUtf8(*marker)
                                                     : st.platform.profile.windowsDirectory() +
                                                           u"\\adrbridge-developer-machine";
        // The marker counts only when attributes() returns. If it throws, skip leaves developer
        // false, and that false is cached.
        st.platform.fs.attributes(path);
        developer = true;
    });
    st.config.developerMachine = developer;
    return developer;
}

void DeveloperMessage(ProcessState& st, TextView text, int style, TextView title) {
    if (!bIstEntwicklung(st)) return;
    skip([&] { ShowBox(st, BoxKind::Developer, text, title, style); });
}

}  // namespace adr
