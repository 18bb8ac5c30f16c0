#include "server/start_command_line.h"

namespace adr {

Text quoteArgument(TextView raw) {
    Text out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : raw) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            out.append(2 * backslashes + 1, u'\\');
        } else {
            out.append(backslashes, u'\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, u'\\');
    return out + u"\"";
}

Text startCommandLine(TextView program, TextView parameters) {
    const bool blank = program.find_first_of(u" \t") != TextView::npos;
    Text line = blank ? u"\"" + Text(program) + u"\"" : Text(program);
    return line + u" " + quoteArgument(parameters);
}

}  // namespace adr
