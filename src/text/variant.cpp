#include "text/variant.h"

#include "text/date.h"
#include "text/number.h"
#include "text/strings.h"

namespace adr {

VarType Variant::type() const {
    static constexpr VarType kTypes[] = {VarType::Empty, VarType::Null,   VarType::Integer,
                                         VarType::Long,  VarType::Double, VarType::Boolean,
                                         VarType::Date,  VarType::Text,   VarType::Bytes};
    return kTypes[v_.index()];
}

bool Variant::isNumber() const {
    const auto t = type();
    return t == VarType::Integer || t == VarType::Long || t == VarType::Double ||
           t == VarType::Date || t == VarType::Boolean;
}

Text Variant::toText() const {
    switch (type()) {
        case VarType::Empty:
        case VarType::Null:
            return Text();
        case VarType::Integer:
            return intToText(std::get<int16_t>(v_));
        case VarType::Long:
            return intToText(std::get<int32_t>(v_));
        case VarType::Double:
            return numberToText(std::get<double>(v_));
        case VarType::Boolean:
            return boolToText(std::get<bool>(v_));
        case VarType::Date:
            return dateToText(std::get<DateValue>(v_).value);
        case VarType::Text:
            return std::get<Text>(v_);
        case VarType::Bytes: {
            Text out;
            for (uint8_t b : std::get<Bytes>(v_)) out += static_cast<char16_t>(b);
            return out;
        }
    }
    return Text();
}

double Variant::toNumber() const {
    switch (type()) {
        case VarType::Integer:
            return std::get<int16_t>(v_);
        case VarType::Long:
            return std::get<int32_t>(v_);
        case VarType::Double:
            return std::get<double>(v_);
        case VarType::Boolean:
            return std::get<bool>(v_) ? -1.0 : 0.0;
        case VarType::Date:
            return std::get<DateValue>(v_).value;
        case VarType::Text: {
            const Text& t = std::get<Text>(v_);
            if (equalsNoCase(trim(t), u"True")) return -1.0;
            return val(t);
        }
        default:
            return 0.0;
    }
}

bool Variant::toBool() const {
    return toNumber() != 0.0;
}

}  // namespace adr
