/*
 * Builds up to fifteen by-reference arguments of a post event for Invoke, and reads them back from
 * a call into a Message. PostArgs keeps every value in one heap block, so the pointers in its
 * VARIANTs stay put while a sink runs and may write through them. The destructor frees the strings
 * and the value. readPostArgs and writePostAnswer read and write the arguments by place, and place
 * 13 is the answer a sink can set.
 */
#include "com/win32_post_args.h"

#include "com/win32_dispatch_args.h"

#include <windows.h>

#include <oleauto.h>

namespace adr::com {

namespace {

BSTR bstrOf(TextView t) {
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(t.data()),
                             static_cast<UINT>(t.size()));
}

}  // namespace

struct PostArgs::Values {
    LONG arg1, postId, arg4, arg6, arg7, arg8, arg13;
    SHORT arg9;
    BSTR sender, target, parameter, idList;
    VARIANT value;
    VARIANT_BOOL answer, arg15;
    VARIANT args[15];
    DISPPARAMS params;
};

PostArgs::PostArgs(const Message& m, unsigned count) : v_(std::make_unique<Values>()) {
    Values& v = *v_;
    v.arg1 = m.arg1;
    v.postId = m.postId;
    v.arg4 = m.arg4;
    v.arg6 = m.arg6;
    v.arg7 = m.arg7;
    v.arg8 = m.arg8;
    v.arg9 = m.arg9;
    v.arg13 = m.arg13;
    v.sender = bstrOf(m.sender);
    v.target = bstrOf(m.target);
    v.parameter = bstrOf(m.parameter);
    v.idList = bstrOf(m.idList);
    VariantInit(&v.value);
    if (m.value) {
        toVariant(*m.value, v.value);
    } else {
        // With no value, the argument carries the missing-argument marker, which
        // DispatchArgs::omitted reads as left out.
        V_VT(&v.value) = VT_ERROR;
        V_ERROR(&v.value) = DISP_E_PARAMNOTFOUND;
    }
    v.answer = m.answer ? VARIANT_TRUE : VARIANT_FALSE;
    v.arg15 = m.arg15 ? VARIANT_TRUE : VARIANT_FALSE;
    // In message order; Invoke takes them last first.
    VARIANT ordered[15];
    // Each argument points into Values, so a sink writing through it changes what answer() and the
    // destructor later see.
    auto ref = [&](int i, VARTYPE vt, void* p) {
        VariantInit(&ordered[i]);
        V_VT(&ordered[i]) = VT_BYREF | vt;
        V_BYREF(&ordered[i]) = p;
    };
    ref(0, VT_I4, &v.arg1);
    ref(1, VT_BSTR, &v.sender);
    ref(2, VT_I4, &v.postId);
    ref(3, VT_I4, &v.arg4);
    ref(4, VT_BSTR, &v.target);
    ref(5, VT_I4, &v.arg6);
    ref(6, VT_I4, &v.arg7);
    ref(7, VT_I4, &v.arg8);
    ref(8, VT_I2, &v.arg9);
    ref(9, VT_BSTR, &v.parameter);
    ref(10, VT_BSTR, &v.idList);
    ref(11, VT_VARIANT, &v.value);
    ref(12, VT_I4, &v.arg13);
    ref(13, VT_BOOL, &v.answer);
    ref(14, VT_BOOL, &v.arg15);
    // Only the first count arguments are passed, reversed: with count 12, args[0] is the value
    // (place 11) and args[11] is arg1.
    for (unsigned i = 0; i < count; ++i) v.args[i] = ordered[count - 1 - i];
    v.params = DISPPARAMS{v.args, nullptr, count, 0};
}

PostArgs::~PostArgs() {
    Values& v = *v_;
    SysFreeString(v.sender);
    SysFreeString(v.target);
    SysFreeString(v.parameter);
    SysFreeString(v.idList);
    VariantClear(&v.value);
}

tagDISPPARAMS* PostArgs::params() {
    return &v_->params;
}

bool PostArgs::answer() const {
    return v_->answer != VARIANT_FALSE;
}

Message readPostArgs(tagDISPPARAMS* params, unsigned count) {
    // The value (12) may be left out; so may what follows it.
    const DispatchArgs a(params, 11, count, false);
    Message m;
    m.arg1 = a.long32(0);
    m.sender = a.text(1);
    m.postId = a.long32(2);
    m.arg4 = a.long32(3);
    m.target = a.text(4);
    m.arg6 = a.long32(5);
    m.arg7 = a.long32(6);
    m.arg8 = a.long32(7);
    m.arg9 = a.short16(8);
    m.parameter = a.text(9);
    m.idList = a.text(10);
    // Each optional place is read only when it is passed and is not the marker; otherwise the
    // Message keeps its own default.
    if (!a.omitted(11)) m.value = a.variant(11);
    if (!a.omitted(12)) m.arg13 = a.long32(12);
    if (!a.omitted(13)) m.answer = a.boolean(13);
    if (!a.omitted(14)) m.arg15 = a.boolean(14);
    return m;
}

void writePostAnswer(tagDISPPARAMS* params, unsigned count, bool answer) {
    const DispatchArgs a(params, 11, count, false);
    // Written only when the caller passed place 13 by reference; with fewer than 14 arguments
    // nothing changes.
    a.put(13, answer);
}

}  // namespace adr::com
