#pragma once
// Encoding conversions at the edges: UTF-8 for file names, the bus and the
// terminal; Windows-1252 for the INI file and the debug log.

#include <string>
#include <string_view>

#include "text/text.h"

namespace adr {

// Invalid UTF-8 bytes become U+FFFD; nothing is dropped silently.
Text fromUtf8(std::string_view s);
// Unpaired surrogates become U+FFFD.
std::string toUtf8(TextView t);

// Every byte maps to one character (the five undefined bytes map to C1 controls,
// as Windows does), so reading is lossless.
Text fromCp1252(std::string_view s);
// Characters outside Windows-1252 become '?', as the ANSI profile functions do.
std::string toCp1252(TextView t);

// Short forms for literals in tests and messages.
inline Text T(std::string_view utf8) {
    return fromUtf8(utf8);
}

}  // namespace adr
