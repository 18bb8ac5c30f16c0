#pragma once

#include "text/strings.h"
#include "text/text.h"

namespace adr {

// Replaces every occurrence of find in a non-empty text, searching from the
// first character; an empty text stays empty. Never fails: on a failure the
// text stays as it was.
void ReplaceIfNotEmpty(Text& text, TextView find, TextView replacement, Compare mode);

}  // namespace adr
