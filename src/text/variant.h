#pragma once
// The values that routines pass as variants.

#include <cstdint>
#include <variant>
#include <vector>

#include "text/text.h"

namespace adr {

// Codes as the automation VarType reports them.
enum class VarType : uint16_t {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Double = 5,
    Date = 7,
    Text = 8,
    Boolean = 11,
    Bytes = 8209,  // array of bytes
};

class Variant {
  public:
    struct NullValue {
        bool operator==(const NullValue&) const = default;
    };
    struct DateValue {
        double value;
        bool operator==(const DateValue&) const = default;
    };
    using Bytes = std::vector<uint8_t>;

    Variant() = default;
    Variant(int16_t v) : v_(v) {}
    Variant(int32_t v) : v_(v) {}
    Variant(double v) : v_(v) {}
    Variant(bool v) : v_(v) {}
    Variant(Text v) : v_(std::move(v)) {}
    Variant(const char16_t* v) : v_(Text(v)) {}
    Variant(Bytes v) : v_(std::move(v)) {}
    static Variant null() { return Variant(NullValue{}); }
    static Variant date(double d) { return Variant(DateValue{d}); }

    VarType type() const;
    bool isEmpty() const { return v_.index() == 0; }
    bool isNull() const { return std::holds_alternative<NullValue>(v_); }
    bool isText() const { return std::holds_alternative<Text>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    // Integer, Long, Double, Date or Boolean.
    bool isNumber() const;

    // Direct access; only valid for the matching type.
    const Text& text() const { return std::get<Text>(v_); }
    const Bytes& bytes() const { return std::get<Bytes>(v_); }

    // The value as text: numbers as numberToText, booleans "True"/"False",
    // dates as dateToText, Empty and Null as the empty text, bytes as Latin-1.
    Text toText() const;
    // The numeric value; text is read with val(), Empty and Null are 0, True is -1.
    double toNumber() const;
    // Non-zero numbers and texts whose number is non-zero are true.
    bool toBool() const;

    bool operator==(const Variant& o) const = default;

  private:
    explicit Variant(NullValue n) : v_(n) {}
    explicit Variant(DateValue d) : v_(d) {}
    std::variant<std::monostate, NullValue, int16_t, int32_t, double, bool, DateValue, Text, Bytes>
        v_;
};

}  // namespace adr
