#include "platform/command_line.h"

namespace adr {
namespace {

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

std::vector<Text> splitCommandLine(TextView cl) {
    std::vector<Text> out;
    size_t i = 0;
    while (i < cl.size() && isSpace(cl[i])) ++i;
    if (i == cl.size()) return out;

    Text program;
    if (cl[i] == u'"') {
        ++i;
        while (i < cl.size() && cl[i] != u'"') program += cl[i++];
        if (i < cl.size()) ++i;
    } else {
        while (i < cl.size() && !isSpace(cl[i])) program += cl[i++];
    }
    out.push_back(std::move(program));

    for (;;) {
        while (i < cl.size() && isSpace(cl[i])) ++i;
        if (i >= cl.size()) break;
        Text arg;
        bool quoted = false;
        while (i < cl.size() && (quoted || !isSpace(cl[i]))) {
            if (cl[i] == u'\\') {
                size_t n = 0;
                while (i < cl.size() && cl[i] == u'\\') {
                    ++n;
                    ++i;
                }
                if (i < cl.size() && cl[i] == u'"') {
                    arg.append(n / 2, u'\\');
                    if (n % 2 == 1) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg.append(n, u'\\');
                }
            } else if (cl[i] == u'"') {
                if (quoted && i + 1 < cl.size() && cl[i + 1] == u'"') {
                    arg += u'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += cl[i++];
            }
        }
        out.push_back(std::move(arg));
    }
    return out;
}

}  // namespace adr
