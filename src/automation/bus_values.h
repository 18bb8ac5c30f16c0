#pragma once
// Values between the system's types and the bus. Texts travel as UTF-8.
// A variant the sender left out travels as a variant holding an empty array
// of variants ("av", no element); an optional argument is an array of
// variants holding no value (left out) or one.

#include <sdbus-c++/sdbus-c++.h>

#include <optional>
#include <string>
#include <vector>

#include "text/convert.h"
#include "text/text.h"
#include "text/variant.h"

namespace adr::bus {

using Optional = std::vector<sdbus::Variant>;

sdbus::Variant toBus(const std::optional<Variant>& v);
// nullopt for the left-out form; throws sdbus::Error (type mismatch) for a
// value that has no counterpart here.
std::optional<Variant> fromBus(const sdbus::Variant& v);

// The same as m << toBus(v) and fromBus of the variant read from m, written
// and read in place: an sdbus::Variant carries a message of its own and is
// copied into and out of it, which costs a post-office signal half its time.
void writeValue(sdbus::Message& m, const std::optional<Variant>& v);
std::optional<Variant> readValue(sdbus::Message& m);

// Optional arguments. Reading throws sdbus::Error (type mismatch) when the
// array holds more than one value or a value that cannot be converted, as an
// automation call with a wrong type fails.
std::optional<int32_t> optionalInt32(const Optional& a, const char* name);
std::optional<bool> optionalBool(const Optional& a, const char* name);
std::optional<Text> optionalText(const Optional& a, const char* name);
std::optional<Variant> optionalVariant(const Optional& a, const char* name);
// The same for an optional argument read from and written to a message in
// place: the value it holds (nullopt when left out), with the errors that
// reading it as Optional and taking its value gives, and the conversions of
// optionalInt32 and optionalBool for such a value.
std::optional<Variant> readOptional(sdbus::Message& m, const char* name);
std::optional<int32_t> int32Of(const std::optional<Variant>& value, const char* name);
std::optional<bool> boolOf(const std::optional<Variant>& value, const char* name);
void writeOptional(sdbus::Message& m, const std::optional<int32_t>& v);
void writeOptional(sdbus::Message& m, const std::optional<bool>& v);
Optional toOptional(const std::optional<int32_t>& v);
Optional toOptional(const std::optional<bool>& v);
Optional toOptional(const std::optional<Text>& v);
Optional toOptional(const std::optional<Variant>& v);

inline std::string utf8(TextView t) {
    return toUtf8(t);
}

}  // namespace adr::bus
