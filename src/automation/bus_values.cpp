/*
 * Converts values between the system's Variant and bus variants, either through sdbus::Variant
 * objects (toBus, fromBus) or in place on a message (writeValue, readValue, readOptional). Both
 * paths use one mapping: Integer as n, Long as i, Double and Date as d, Boolean as b, Text as
 * UTF-8 s, Bytes as ay, and Empty, Null or no value as an empty av. Optional arguments are arrays
 * of variants that may hold at most one element, and every conversion failure is thrown as
 * sdbus::Error with the type-mismatch name and the argument's name.
 */
#include "automation/bus_values.h"

#include "automation/bus_names.h"
#include "text/convert.h"
#include "text/number.h"

namespace adr::bus {

namespace {

[[noreturn]] void mismatch(const char* name, const std::string& what) {
    throw sdbus::Error(kErrorTypeMismatch, std::string(name) + ": " + what);
}

// Returns the one element of an optional argument, or nullptr when the argument is left out; two
// or more elements throw.
const sdbus::Variant* single(const Optional& a, const char* name) {
    if (a.empty()) return nullptr;
    if (a.size() > 1) mismatch(name, "an optional argument holds at most one value");
    return &a.front();
}

}  // namespace

sdbus::Variant toBus(const std::optional<Variant>& v) {
    if (!v) return sdbus::Variant(Optional{});
    switch (v->type()) {
        case VarType::Empty:
        case VarType::Null:
            return sdbus::Variant(Optional{});
        case VarType::Integer:
            return sdbus::Variant(static_cast<int16_t>(v->toNumber()));
        case VarType::Long:
            return sdbus::Variant(static_cast<int32_t>(v->toNumber()));
        case VarType::Double:
        // A Date travels as its number in d, so reading it back gives a plain number, not a Date.
        case VarType::Date:
            return sdbus::Variant(v->toNumber());
        case VarType::Boolean:
            return sdbus::Variant(v->toBool());
        case VarType::Text:
            return sdbus::Variant(toUtf8(v->text()));
        case VarType::Bytes:
            return sdbus::Variant(v->bytes());
    }
    // Reached only for a type value outside the listed cases, which then travels as left out.
    return sdbus::Variant(Optional{});
}

std::optional<Variant> fromBus(const sdbus::Variant& v) {
    const std::string t = v.peekValueType();
    if (t == "s") return Variant(fromUtf8(v.get<std::string>()));
    if (t == "i") return Variant(v.get<int32_t>());
    if (t == "n") return Variant(v.get<int16_t>());
    if (t == "b") return Variant(v.get<bool>());
    if (t == "d") return Variant(v.get<double>());
    // Unsigned and 64-bit kinds widen to a type that holds them: y becomes an int16_t value and q
    // an int32_t.
    if (t == "y") return Variant(static_cast<int16_t>(v.get<uint8_t>()));
    if (t == "q") return Variant(static_cast<int32_t>(v.get<uint16_t>()));
    // u, x and t go through double and become an int32_t when toInt32 yields one. An x holding -5
    // gives -5 as int32_t; a u holding 4000000000 stays a double.
    if (t == "u" || t == "x" || t == "t") {
        const double d = t == "u"   ? static_cast<double>(v.get<uint32_t>())
                         : t == "x" ? static_cast<double>(v.get<int64_t>())
                                    : static_cast<double>(v.get<uint64_t>());
        if (auto i = toInt32(d)) return Variant(*i);
        return Variant(d);
    }
    if (t == "ay") return Variant(v.get<std::vector<uint8_t>>());
    // A nested av is the left-out form when it is empty and is unwrapped when it has one element;
    // two or more fall through to the mismatch below.
    if (t == "av") {
        auto inner = v.get<Optional>();
        if (inner.empty()) return std::nullopt;
        if (inner.size() == 1) return fromBus(inner.front());
    }
    mismatch("variant", "values of type '" + t + "' are not supported");
}

// Writes the same signatures as toBus straight into the message, without building an
// sdbus::Variant first.
void writeValue(sdbus::Message& m, const std::optional<Variant>& v) {
    switch (v ? v->type() : VarType::Empty) {
        case VarType::Integer:
            m.openVariant("n") << static_cast<int16_t>(v->toNumber());
            break;
        case VarType::Long:
            m.openVariant("i") << static_cast<int32_t>(v->toNumber());
            break;
        case VarType::Double:
        case VarType::Date:
            m.openVariant("d") << v->toNumber();
            break;
        case VarType::Boolean:
            m.openVariant("b") << v->toBool();
            break;
        case VarType::Text:
            m.openVariant("s") << toUtf8(v->text());
            break;
        case VarType::Empty:
        case VarType::Null:
            m.openVariant("av").openContainer("v").closeContainer();
            break;
        case VarType::Bytes:
            m.openVariant("ay") << v->bytes();
            break;
    }
    m.closeVariant();
}

namespace {

// Reads one value of the given signature from inside a variant and leaves the message positioned
// after that variant.
template <class T>
T readIn(sdbus::Message& m, const char* signature) {
    T value{};
    m.enterVariant(signature) >> value;
    m.exitVariant();
    return value;
}

}  // namespace

std::optional<Variant> readValue(sdbus::Message& m) {
    std::string type, contents;
    m.peekType(type, contents);
    // The five common kinds are read in place; the peek has already shown their signature, so the
    // typed enter matches them.
    if (type == "v") {
        if (contents == "s") return Variant(fromUtf8(readIn<std::string>(m, "s")));
        if (contents == "i") return Variant(readIn<int32_t>(m, "i"));
        if (contents == "n") return Variant(readIn<int16_t>(m, "n"));
        if (contents == "b") return Variant(readIn<bool>(m, "b"));
        if (contents == "d") return Variant(readIn<double>(m, "d"));
    }
    // The rarer kinds, and whatever is no variant (which this read refuses).
    sdbus::Variant v;
    m >> v;
    return fromBus(v);
}

// Enters the array of variants and decides by its first element how to read it.
std::optional<Variant> readOptional(sdbus::Message& m, const char* name) {
    m.enterContainer("v");
    std::string type, contents;
    m.peekType(type, contents);
    // At the end of the array the type is NUL: the argument was left out.
    const bool leftOut = type.empty() || type[0] == '\0';
    // A plain kind is read in place; if a second variant follows it, the argument held two values
    // and is refused.
    const bool plain = type == "v" && (contents == "s" || contents == "i" || contents == "n" ||
                                       contents == "b" || contents == "d");
    if (leftOut || plain) {
        std::optional<Variant> value;
        if (plain) {
            value = readValue(m);
            m.peekType(type, contents);
            if (type == "v") mismatch(name, "an optional argument holds at most one value");
        }
        m.exitContainer();
        return value;
    }
    // A rarer kind: as Optional reads it.
    Optional all;
    // The loop stops at the first failed read, which leaves the message's failure flag set;
    // clearFlags clears it so that leaving the array and the reads after it work.
    for (sdbus::Variant v; m >> v; v = sdbus::Variant()) all.push_back(v);
    m.clearFlags();
    m.exitContainer();
    const sdbus::Variant* v = single(all, name);
    if (!v) return std::nullopt;
    return fromBus(*v);
}

// A text must be numeric and is converted by its value, so "12" gives 12 and "abc" is refused; a
// number beyond the int32_t range, such as 3000000000, throws an overflow mismatch.
std::optional<int32_t> int32Of(const std::optional<Variant>& value, const char* name) {
    if (!value) return std::nullopt;
    if (value->isText() && !isNumeric(value->text())) mismatch(name, "not a number");
    if (!value->isNumber() && !value->isText()) mismatch(name, "not a number");
    const auto i = toInt32(value->toNumber());
    if (!i) throw sdbus::Error(kErrorTypeMismatch, std::string(name) + ": overflow");
    return i;
}

// Accepts only values that isNumber reports as numbers; a text such as "true" is refused, not
// parsed.
std::optional<bool> boolOf(const std::optional<Variant>& value, const char* name) {
    if (!value) return std::nullopt;
    if (!value->isNumber()) mismatch(name, "not a boolean");
    return value->toBool();
}

std::optional<int32_t> optionalInt32(const Optional& a, const char* name) {
    const sdbus::Variant* v = single(a, name);
    if (!v) return std::nullopt;
    return int32Of(fromBus(*v), name);
}

std::optional<bool> optionalBool(const Optional& a, const char* name) {
    const sdbus::Variant* v = single(a, name);
    if (!v) return std::nullopt;
    return boolOf(fromBus(*v), name);
}

void writeOptional(sdbus::Message& m, const std::optional<int32_t>& v) {
    m.openContainer("v");
    // The comma expression writes and closes the variant only when a value is present; an empty
    // array is the left-out form.
    if (v) m.openVariant("i") << *v, m.closeVariant();
    m.closeContainer();
}

void writeOptional(sdbus::Message& m, const std::optional<bool>& v) {
    m.openContainer("v");
    if (v) m.openVariant("b") << *v, m.closeVariant();
    m.closeContainer();
}

// A value that is itself left out gives nullopt; bytes are refused, and every other kind is turned
// into text with toText.
std::optional<Text> optionalText(const Optional& a, const char* name) {
    const sdbus::Variant* v = single(a, name);
    if (!v) return std::nullopt;
    const auto value = fromBus(*v);
    if (!value) return std::nullopt;
    if (value->type() == VarType::Bytes) mismatch(name, "not a text");
    return value->toText();
}

std::optional<Variant> optionalVariant(const Optional& a, const char* name) {
    const sdbus::Variant* v = single(a, name);
    if (!v) return std::nullopt;
    return fromBus(*v);
}

// nullopt becomes the empty array, the left-out form; a value becomes an array of one variant.
Optional toOptional(const std::optional<int32_t>& v) {
    if (!v) return {};
    return {sdbus::Variant(*v)};
}
Optional toOptional(const std::optional<bool>& v) {
    if (!v) return {};
    return {sdbus::Variant(*v)};
}
Optional toOptional(const std::optional<Text>& v) {
    if (!v) return {};
    return {sdbus::Variant(toUtf8(*v))};
}
Optional toOptional(const std::optional<Variant>& v) {
    if (!v) return {};
    return {toBus(v)};
}

}  // namespace adr::bus
