#include "platform/environment.h"

namespace adr {

std::string Environment::getOr(const std::string& name, const std::string& fallback) const {
    auto v = get(name);
    return v && !v->empty() ? *v : fallback;
}

std::optional<std::string> MapEnvironment::get(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

}  // namespace adr
