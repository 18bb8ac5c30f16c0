#pragma once
// Text as a JSON string literal, for the one-line records tools read back.

#include <string>

#include "text/text.h"

namespace adr {

// "..." in UTF-8 with quotes, backslashes and control characters escaped.
std::string jsonString(TextView t);

}  // namespace adr
