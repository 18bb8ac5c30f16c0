#include "runtime/suite_settings.h"

#include <charconv>

#include "text/error.h"

namespace adr {

int32_t EnvSuiteSettings::serverKind() {
    const auto v = env_.get("ADRBRIDGE_SERVER_KIND");
    if (!v || v->empty()) return 1;
    int32_t kind = 0;
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), kind);
    if (ec != std::errc() || end != v->data() + v->size())
        throw Error(err::kTypeMismatch, u"ADRBRIDGE_SERVER_KIND ist keine Zahl");
    return kind;
}

}  // namespace adr
