#include "server/replace_if_not_empty.h"

#include "text/error.h"

namespace adr {

void ReplaceIfNotEmpty(Text& text, TextView find, TextView replacement, Compare mode) {
    if (text.empty()) return;
    skip([&] { text = replace(text, find, replacement, mode); });
}

}  // namespace adr
