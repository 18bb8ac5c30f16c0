/*
 * Builds bracketed Jet names and single-quoted Jet text literals: QuoteName refuses any name
 * brackets cannot hold, and QuoteText doubles each single quote.
 */
#include "db/sql_quote.h"

#include "text/error.h"

namespace adr {

Text QuoteName(TextView name) {
    bool valid = !name.empty();
    for (const char16_t c : name) {
        // Values below 0x20 are the control characters.
        if (c == u'[' || c == u']' || c < 0x20) valid = false;
    }
    if (!valid) {
        throw Error(err::kJetInvalidName, standardDescription(err::kJetInvalidName, name));
    }
    return u"[" + Text(name) + u"]";
}

Text QuoteText(TextView value) {
    Text out;
    out.reserve(value.size() + 2);
    out += u'\'';
    size_t from = 0;
    // Each pass copies up to and including a quote and then adds a second one: O'Brien becomes
    // 'O''Brien'.
    for (size_t q = value.find(u'\''); q != TextView::npos; q = value.find(u'\'', q + 1)) {
        out.append(value.substr(from, q + 1 - from));
        out += u'\'';
        from = q + 1;
    }
    out.append(value.substr(from));
    out += u'\'';
    return out;
}

}  // namespace adr
