#include "text/json.h"

#include "text/convert.h"

namespace adr {

Json jsonText(TextView t) {
    return Json(toUtf8(t));
}

std::string dumpJson(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace adr
