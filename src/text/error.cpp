#include "text/error.h"

#include "text/convert.h"
#include "text/number.h"

namespace adr {

Text standardDescription(int32_t number, TextView detail) {
    TextView text;
    switch (number) {
#define ADR_ERROR_CASE(name, value, description) \
    case value:                                  \
        text = description;                      \
        break;
        ADR_ERROR_NUMBERS(ADR_ERROR_CASE)
#undef ADR_ERROR_CASE
        default:
            return Text(detail);
    }
    Text out;
    for (const char16_t c : text) {
        if (c == u'|')
            out += detail;
        else
            out += c;
    }
    return out;
}

Error::Error(int32_t number, Text description, Text source)
    : number_(number), description_(std::move(description)), source_(std::move(source)) {
    what_ = "error " + toUtf8(intToText(number_)) + ": " + toUtf8(description_);
}

Error::Error(int32_t number) : Error(number, standardDescription(number)) {}

Error toError(std::exception_ptr p) {
    try {
        std::rethrow_exception(p);
    } catch (const Error& e) {
        return e;
    } catch (const std::exception& e) {
        return Error(err::kInvalidProcedureCall, fromUtf8(e.what()));
    } catch (...) {
        return Error(err::kInvalidProcedureCall);
    }
}

}  // namespace adr
