#pragma once
// Putting names and values into Jet SQL so that they can never change what a
// statement does.

#include "text/text.h"

namespace adr {

// "[name]". A name that brackets cannot hold (empty, with "[" or "]" or a
// control character, all invalid in Jet names anyway) is error 3125.
Text QuoteName(TextView name);
// 'value' with every ' doubled.
Text QuoteText(TextView value);

}  // namespace adr
