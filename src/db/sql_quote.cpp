#include "db/sql_quote.h"

#include "text/error.h"

namespace adr {

Text QuoteName(TextView name) {
    bool valid = !name.empty();
    for (const char16_t c : name) {
        if (c == u'[' || c == u']' || c < 0x20) valid = false;
    }
    if (!valid) {
        throw Error(err::kJetInvalidName, standardDescription(err::kJetInvalidName, name));
    }
    return u"[" + Text(name) + u"]";
}

Text QuoteText(TextView value) {
    Text out = u"'";
    for (const char16_t c : value) {
        out += c;
        if (c == u'\'') out += c;
    }
    out += u'\'';
    return out;
}

}  // namespace adr
