#include "db/password.h"

#include "text/convert.h"

namespace adr {

namespace {
// The value the suite's databases are protected with unless configured otherwise.
constexpr char kDefaultPassword[] = "ZT9QX_MARLEVINO4";
}  // namespace

Text DbPassword(ProcessState& st) {
    return fromUtf8(st.platform.env.getOr("ADRBRIDGE_DB_PASSWORD", kDefaultPassword));
}

Text DbConnectText(ProcessState& st) {
    return Text(kPwdConnect) + DbPassword(st);
}

}  // namespace adr
