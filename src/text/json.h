#pragma once
// JSON files and lines through nlohmann::json. Text stays UTF-16 inside and
// is converted at the edge: to UTF-8 with an unpaired surrogate written as
// U+FFFD, so that dumping never throws; back with fromUtf8 from strings the
// parser has checked.

#include <nlohmann/json.hpp>
#include <string>

#include "text/text.h"

namespace adr {

// Keys stay in the order they were set, as the files have always had them.
using Json = nlohmann::ordered_json;

// A JSON string for the text.
Json jsonText(TextView t);
// The value as one line of JSON (no line break), UTF-8 as it is. Never
// throws: invalid UTF-8 that got into a string regardless is written as U+FFFD.
std::string dumpJson(const Json& j);

}  // namespace adr
