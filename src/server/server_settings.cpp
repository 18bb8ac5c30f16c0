#include "server/server_settings.h"

#include "text/convert.h"
#include "text/number.h"

namespace adr {

namespace {

double positiveSetting(const Environment& env, const char* name, double fallback, double most) {
    const auto v = env.get(name);
    if (!v || v->empty()) return fallback;
    const Text t = fromUtf8(*v);
    if (!isNumeric(t)) return fallback;
    const double n = val(t);
    if (n < 1 || n > most) return fallback;
    return n;
}

}  // namespace

std::chrono::milliseconds msSetting(const Environment& env, const char* name,
                                    std::chrono::milliseconds fallback) {
    constexpr double kDay = 24.0 * 3600 * 1000;
    return std::chrono::milliseconds(static_cast<long long>(
        positiveSetting(env, name, static_cast<double>(fallback.count()), kDay)));
}

size_t countSetting(const Environment& env, const char* name, size_t fallback) {
    return static_cast<size_t>(positiveSetting(env, name, static_cast<double>(fallback), 1e6));
}

}  // namespace adr
