/*
 * Reads IDispatch::Invoke arguments by their place in the member's list, converts between the
 * program's Variant and the automation's VARIANT, and writes results and by-reference outputs.
 * DispatchArgs checks the whole call in its constructor, so later reads work on counts already
 * known to be in range. Each read maps a place to its reversed rgvarg index and reports failures
 * as a DispatchFault carrying that index. put goes through toVariant and storeThrough, which
 * converts to the type of the caller's variable. fromVariant works on a dereferenced copy that it
 * clears on every exit.
 */
#include "com/win32_dispatch_args.h"

#include <windows.h>

#include <oleauto.h>

#include <cstring>

namespace adr::com {

namespace {

BSTR allocText(TextView value) {
    BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(value.data()),
                               static_cast<UINT>(value.size()));
    // Only a null result for non-empty text counts as out of memory; for empty text a null BSTR is
    // let through, and textOf reads null back as empty text.
    if (!b && !value.empty()) throw DispatchFault{E_OUTOFMEMORY, std::nullopt};
    return b;
}

Text textOf(BSTR b) {
    // SysStringLen gives the length in characters, so embedded nulls survive the copy; a null BSTR
    // becomes empty Text.
    return b ? Text(reinterpret_cast<const char16_t*>(b), SysStringLen(b)) : Text();
}

// The automation's functions take their sources as non-const pointers.
VARIANT* source(const VARIANT& v) {
    return const_cast<VARIANT*>(&v);
}

// Stores src, converted to the type the reference points to, through it.
void storeThrough(VARIANT& ref, const VARIANT& src) {
    // ref is a VT_BYREF variant; stripping the flag gives the type of the caller's variable, e.g.
    // VT_BYREF|VT_I4 gives VT_I4.
    const VARTYPE target = V_VT(&ref) & ~VT_BYREF;
    // A VARIANT variable takes src unconverted: the copy is made first, so a failing copy leaves
    // the old value in place; only then is the old value cleared and the copy moved in.
    if (target == VT_VARIANT) {
        VARIANT* inner = V_VARIANTREF(&ref);
        if (!inner) return;
        VARIANT copy;
        VariantInit(&copy);
        if (FAILED(VariantCopy(&copy, source(src)))) return;
        VariantClear(inner);
        *inner = copy;
        return;
    }
    VARIANT v;
    VariantInit(&v);
    if (FAILED(VariantChangeType(&v, source(src), 0, target)))
        return;  // the variable keeps its value
    switch (target) {
        case VT_BSTR:
            // The old string is freed and v's BSTR is handed over without clearing v, so the same
            // string is not freed twice.
            if (V_BSTRREF(&ref)) {
                SysFreeString(*V_BSTRREF(&ref));
                *V_BSTRREF(&ref) = V_BSTR(&v);
                return;  // the reference owns the string now
            }
            break;
        case VT_I2:
            if (V_I2REF(&ref)) *V_I2REF(&ref) = V_I2(&v);
            break;
        case VT_I4:
            if (V_I4REF(&ref)) *V_I4REF(&ref) = V_I4(&v);
            break;
        case VT_BOOL:
            if (V_BOOLREF(&ref)) *V_BOOLREF(&ref) = V_BOOL(&v);
            break;
        case VT_R8:
            if (V_R8REF(&ref)) *V_R8REF(&ref) = V_R8(&v);
            break;
        case VT_R4:
            if (V_R4REF(&ref)) *V_R4REF(&ref) = V_R4(&v);
            break;
        case VT_UI1:
            if (V_UI1REF(&ref)) *V_UI1REF(&ref) = V_UI1(&v);
            break;
        case VT_DATE:
            if (V_DATEREF(&ref)) *V_DATEREF(&ref) = V_DATE(&v);
            break;
        case VT_CY:
            if (V_CYREF(&ref)) *V_CYREF(&ref) = V_CY(&v);
            break;
        // Other target types are converted but not stored; the variable keeps its value.
        default:
            break;
    }
    // Frees whatever the conversion allocated; the BSTR case returned above because its string now
    // belongs to the variable.
    VariantClear(&v);
}

}  // namespace

DispatchArgs::DispatchArgs(tagDISPPARAMS* params, unsigned required, unsigned most,
                           bool propertyPut)
    : params_(params) {
    if (!params_) throw DispatchFault{E_INVALIDARG, std::nullopt};
    // A property put passes its value as one named argument, DISPID_PROPERTYPUT; any other naming,
    // or a named argument on a call that is not a put, is refused.
    const bool namedPut = propertyPut && params_->cNamedArgs == 1 && params_->rgdispidNamedArgs &&
                          params_->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    if (params_->cNamedArgs > 0 && !namedPut) throw DispatchFault{DISP_E_NONAMEDARGS, std::nullopt};
    // With required 11 and most 15, as readPostArgs passes for a count of 15, both 10 and 16
    // arguments fail here.
    if (params_->cArgs > most || params_->cArgs < required)
        throw DispatchFault{DISP_E_BADPARAMCOUNT, std::nullopt};
    if (params_->cArgs > 0 && !params_->rgvarg) throw DispatchFault{E_INVALIDARG, std::nullopt};
    // Every required place must hold a real value; the fault gives the rgvarg index, e.g. place 0
    // of 11 arguments is index 10.
    for (unsigned place = 0; place < required; ++place)
        if (omitted(place))
            throw DispatchFault{DISP_E_PARAMNOTOPTIONAL, params_->cArgs - 1 - place};
}

tagVARIANT* DispatchArgs::at(unsigned place) const {
    if (place >= params_->cArgs) return nullptr;
    // rgvarg holds the arguments last first: with 3 arguments, place 0 is rgvarg[2] and place 2 is
    // rgvarg[0].
    return &params_->rgvarg[params_->cArgs - 1 - place];
}

bool DispatchArgs::omitted(unsigned place) const {
    const VARIANT* v = at(place);
    // A by-reference VARIANT is looked through once, so a caller's variable holding the marker
    // counts as left out too.
    if (v && V_VT(v) == (VT_BYREF | VT_VARIANT)) v = V_VARIANTREF(v);
    return !v || (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND);
}

void DispatchArgs::coerce(unsigned place, unsigned short vt, tagVARIANT& out) const {
    // out is initialised before any throw, so it holds VT_EMPTY even when the conversion fails.
    VariantInit(&out);
    VARIANT* v = at(place);
    // A place beyond the arguments passed has no rgvarg index to report.
    if (!v) throw DispatchFault{DISP_E_PARAMNOTOPTIONAL, std::nullopt};
    if (V_VT(v) == (VT_BYREF | VT_VARIANT)) {
        v = V_VARIANTREF(v);
        if (!v) throw DispatchFault{DISP_E_TYPEMISMATCH, params_->cArgs - 1 - place};
    }
    const HRESULT hr = VariantChangeType(&out, v, 0, vt);
    if (FAILED(hr)) {
        // Overflow keeps its own code, so a caller can tell 70000 passed for a short from text
        // that is no number; every other failure reads as a type mismatch.
        const HRESULT reported = hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
        throw DispatchFault{reported, params_->cArgs - 1 - place};
    }
}

Text DispatchArgs::text(unsigned place) const {
    VARIANT v;
    // coerce leaves a BSTR in v that textOf copies; v is cleared afterwards to free that BSTR.
    coerce(place, VT_BSTR, v);
    Text t = textOf(V_BSTR(&v));
    VariantClear(&v);
    return t;
}

int32_t DispatchArgs::long32(unsigned place) const {
    VARIANT v;
    coerce(place, VT_I4, v);
    return V_I4(&v);
}

int16_t DispatchArgs::short16(unsigned place) const {
    VARIANT v;
    coerce(place, VT_I2, v);
    return V_I2(&v);
}

bool DispatchArgs::boolean(unsigned place) const {
    VARIANT v;
    coerce(place, VT_BOOL, v);
    // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
    return V_BOOL(&v) != VARIANT_FALSE;
}

Variant DispatchArgs::variant(unsigned place) const {
    const VARIANT* v = at(place);
    // Only a place beyond the arguments passed gives Empty here; a passed marker goes on to
    // fromVariant.
    if (!v) return Variant();
    try {
        return fromVariant(*v);
    } catch (DispatchFault& f) {
        // fromVariant knows nothing of places, so the rgvarg index is filled in here before the
        // fault is thrown on.
        f.argErr = params_->cArgs - 1 - place;
        throw;
    }
}

void DispatchArgs::put(unsigned place, const Variant& value) const {
    VARIANT* v = at(place);
    // Only a by-reference argument can be written; passed by value or not passed at all, the call
    // does nothing.
    if (!v || !(V_VT(v) & VT_BYREF)) return;
    VARIANT src;
    // src owns its string or array and is cleared after storing, because storeThrough copies or
    // converts rather than taking it over.
    toVariant(value, src);
    storeThrough(*v, src);
    VariantClear(&src);
}

void DispatchArgs::put(unsigned place, TextView value) const {
    put(place, Variant(Text(value)));
}

void DispatchArgs::put(unsigned place, int32_t value) const {
    put(place, Variant(value));
}

void DispatchArgs::put(unsigned place, bool value) const {
    put(place, Variant(value));
}

void setResult(tagVARIANT* result, TextView value) {
    if (!result) return;
    // The result is overwritten without clearing, so any value already in pVarResult is not freed
    // here.
    VariantInit(result);
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = allocText(value);
}

void setResult(tagVARIANT* result, int32_t value) {
    if (!result) return;
    VariantInit(result);
    V_VT(result) = VT_I4;
    V_I4(result) = value;
}

void setResult(tagVARIANT* result, int16_t value) {
    if (!result) return;
    VariantInit(result);
    V_VT(result) = VT_I2;
    V_I2(result) = value;
}

void setResult(tagVARIANT* result, bool value) {
    if (!result) return;
    VariantInit(result);
    V_VT(result) = VT_BOOL;
    V_BOOL(result) = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void toVariant(const Variant& value, tagVARIANT& out) {
    VariantInit(&out);
    switch (value.type()) {
        case VarType::Empty:
            break;
        case VarType::Null:
            V_VT(&out) = VT_NULL;
            break;
        case VarType::Integer:
            V_VT(&out) = VT_I2;
            V_I2(&out) = static_cast<SHORT>(value.toNumber());
            break;
        case VarType::Long:
            V_VT(&out) = VT_I4;
            V_I4(&out) = static_cast<LONG>(value.toNumber());
            break;
        case VarType::Double:
            V_VT(&out) = VT_R8;
            V_R8(&out) = value.toNumber();
            break;
        case VarType::Date:
            V_VT(&out) = VT_DATE;
            V_DATE(&out) = value.toNumber();
            break;
        case VarType::Text:
            // The string is allocated before the type is set, so a throw from allocText leaves out
            // as VT_EMPTY.
            V_BSTR(&out) = allocText(value.text());
            V_VT(&out) = VT_BSTR;
            break;
        case VarType::Boolean:
            V_VT(&out) = VT_BOOL;
            V_BOOL(&out) = value.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VarType::Bytes: {
            const Variant::Bytes& bytes = value.bytes();
            // A zero-based, one-dimensional byte array; an empty Bytes makes an array of zero
            // elements, and the memcpy is skipped.
            SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
            if (!a) throw DispatchFault{E_OUTOFMEMORY, std::nullopt};
            void* data = nullptr;
            if (SUCCEEDED(SafeArrayAccessData(a, &data))) {
                if (!bytes.empty()) memcpy(data, bytes.data(), bytes.size());
                SafeArrayUnaccessData(a);
            }
            V_VT(&out) = VT_ARRAY | VT_UI1;
            V_ARRAY(&out) = a;
            break;
        }
    }
}

Variant fromVariant(const tagVARIANT& value) {
    VARIANT v;
    VariantInit(&v);
    // VariantCopyInd copies through one level of VT_BYREF, so a by-reference argument reads as its
    // value, and the copy owns its own strings and arrays.
    if (FAILED(VariantCopyInd(&v, source(value))))
        throw DispatchFault{DISP_E_TYPEMISMATCH, std::nullopt};
    // Clears the copy on every return and throw below.
    struct Clear {
        VARIANT& v;
        ~Clear() { VariantClear(&v); }
    } clear{v};
    switch (V_VT(&v)) {
        case VT_EMPTY:
            return Variant();
        case VT_NULL:
            return Variant::null();
        case VT_I2:
            return Variant(static_cast<int16_t>(V_I2(&v)));
        case VT_UI1:
            // Unsigned bytes and signed chars both widen into Integer; VT_UI2 goes to Long because
            // 65535 does not fit a 16-bit Integer.
            return Variant(static_cast<int16_t>(V_UI1(&v)));
        case VT_I1:
            return Variant(static_cast<int16_t>(V_I1(&v)));
        case VT_I4:
            return Variant(static_cast<int32_t>(V_I4(&v)));
        case VT_INT:
            return Variant(static_cast<int32_t>(V_INT(&v)));
        case VT_UI2:
            return Variant(static_cast<int32_t>(V_UI2(&v)));
        case VT_R8:
            return Variant(V_R8(&v));
        case VT_R4:
            return Variant(static_cast<double>(V_R4(&v)));
        case VT_DATE:
            return Variant::date(V_DATE(&v));
        case VT_BSTR:
            return Variant(textOf(V_BSTR(&v)));
        case VT_BOOL:
            return Variant(V_BOOL(&v) != VARIANT_FALSE);
        case VT_ARRAY | VT_UI1: {
            SAFEARRAY* a = V_ARRAY(&v);
            LONG lo = 0, hi = -1;
            if (!a || SafeArrayGetDim(a) != 1 || FAILED(SafeArrayGetLBound(a, 1, &lo)) ||
                FAILED(SafeArrayGetUBound(a, 1, &hi)))
                throw DispatchFault{DISP_E_TYPEMISMATCH, std::nullopt};
            // The element count comes from the bounds: lower 0 and upper 4 give 5 bytes, and upper
            // one below lower gives 0, which skips the data access.
            Variant::Bytes bytes(static_cast<size_t>(hi - lo + 1));
            void* data = nullptr;
            if (!bytes.empty()) {
                if (FAILED(SafeArrayAccessData(a, &data)))
                    throw DispatchFault{DISP_E_TYPEMISMATCH, std::nullopt};
                memcpy(bytes.data(), data, bytes.size());
                SafeArrayUnaccessData(a);
            }
            return Variant(std::move(bytes));
        }
        default: {
            // Wider numbers (currency, decimal, 64-bit) as a double where they fit.
            VARIANT d;
            VariantInit(&d);
            // Anything VariantChangeType cannot turn into a double is a type mismatch.
            if (FAILED(VariantChangeType(&d, &v, 0, VT_R8)))
                throw DispatchFault{DISP_E_TYPEMISMATCH, std::nullopt};
            return Variant(V_R8(&d));
        }
    }
}

}  // namespace adr::com
