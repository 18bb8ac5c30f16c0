#pragma once
// The arguments of an IDispatch::Invoke call, read by their place in the
// member's list and written back where the caller passed a variable by
// reference. No Windows header here: the COM types are only declared.

#include <cstdint>
#include <optional>

#include "text/text.h"
#include "text/variant.h"

struct tagDISPPARAMS;
struct tagVARIANT;

namespace adr::com {

// A call the member cannot take: the HRESULT for Invoke and, for a bad
// argument, its index in rgvarg (which counts from the last argument).
struct DispatchFault {
    long hr;
    std::optional<unsigned> argErr;
};

class DispatchArgs {
  public:
    // Throws DispatchFault when the call passes fewer than `required` or more
    // than `most` arguments, or names an argument (only a property put names
    // its value, DISPID_PROPERTYPUT, which counts as the last argument).
    DispatchArgs(tagDISPPARAMS* params, unsigned required, unsigned most, bool propertyPut);

    // Whether the argument at this place (0 = first) was left out: beyond the
    // arguments passed, or passed as the missing-argument marker.
    bool omitted(unsigned place) const;

    // The argument converted to the member's type; DispatchFault
    // DISP_E_TYPEMISMATCH (or DISP_E_OVERFLOW) when it does not convert.
    Text text(unsigned place) const;
    int32_t long32(unsigned place) const;
    int16_t short16(unsigned place) const;
    bool boolean(unsigned place) const;
    Variant variant(unsigned place) const;

    // Writes the value back when the caller passed a variable by reference;
    // an argument passed by value keeps its value.
    void put(unsigned place, TextView value) const;
    void put(unsigned place, int32_t value) const;
    void put(unsigned place, bool value) const;
    void put(unsigned place, const Variant& value) const;

  private:
    tagVARIANT* at(unsigned place) const;
    // The argument coerced to the automation type vt into out (a VARIANT).
    void coerce(unsigned place, unsigned short vt, tagVARIANT& out) const;

    tagDISPPARAMS* params_;
};

// Result values for pVarResult (nullptr: the caller wants none).
void setResult(tagVARIANT* result, TextView value);
void setResult(tagVARIANT* result, int32_t value);
void setResult(tagVARIANT* result, int16_t value);
void setResult(tagVARIANT* result, bool value);

// Conversions between our variants and the automation's; a VARIANT our
// variants cannot hold (an object, an array other than of bytes) is a type
// mismatch.
void toVariant(const Variant& value, tagVARIANT& out);
Variant fromVariant(const tagVARIANT& value);

}  // namespace adr::com
