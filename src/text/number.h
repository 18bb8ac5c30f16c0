#pragma once
// Number parsing and formatting shared by every layer.

#include <cstdint>
#include <optional>

#include "text/text.h"

namespace adr {

// The leading number of a text: leading blanks skipped, an optional sign,
// digits with at most one decimal point and an optional exponent; reading stops
// at the first character that cannot continue the number; 0 without a number.
double val(TextView s);

// True when the whole text (blanks around it allowed) is one number.
bool isNumeric(TextView s);

// Rounds halves to the even neighbour; nullopt when the value does not fit.
std::optional<int16_t> toInt16(double v);
std::optional<int32_t> toInt32(double v);

// Up to 15 significant digits, '.' as the decimal point, no trailing zeros,
// exponent form ("1E+20") outside the plain range.
Text numberToText(double v);
Text intToText(int64_t v);
Text boolToText(bool b);  // "True" / "False"

}  // namespace adr
