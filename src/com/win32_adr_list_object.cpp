/*
 * Implements the Windows COM object for _clsAdrList by wrapping a ClsAdrList and translating
 * between COM types and the system's own. Calls arrive either through the vtable members, which
 * take BSTR, VARIANT_BOOL and pointer arguments directly, or through Invoke, which routes by
 * dispatch id to the same ClsAdrList members and unpacks arguments with DispatchArgs. Both paths
 * run the member inside a catch that turns a DispatchFault into its HRESULT and any other
 * exception into a COM error object plus a control-facility HRESULT. ClsAdrList raises TakeData
 * through a sink set in the constructor, which calls each connected event sink.
 */
#include "com/win32_adr_list_object.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>

#include "com/win32_com_post_office.h"
#include "com/win32_dispatch_args.h"
#include "runtime/clip_store.h"
#include "server/cls_adr_list.h"
#include "text/error.h"

// After our headers: <windows.h> renames PostMessage and others by macro.
#include "com/win32_automation_object.h"

#include "kv_AdrBridge.h"

namespace adr::com {

namespace {

// Errors of the object reach the client as Visual Basic errors do: facility
// "control" with the error number.
HRESULT hresultOf(const Error& e) {
    // Example: error number 429 (0x1AD) gives 0x800A01AD; only the low 16 bits of the number are
    // kept.
    return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, e.number() & 0xFFFF);
}

// The BSTR is length-counted, so it holds exactly the text's UTF-16 units; it is nullptr when
// allocation fails.
BSTR bstrOf(TextView t) {
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(t.data()),
                             static_cast<UINT>(t.size()));
}

// A null BSTR is the COM form of an empty string and gives an empty Text.
Text textOf(BSTR b) {
    return b ? Text(reinterpret_cast<const char16_t*>(b), SysStringLen(b)) : Text();
}

// Hands the error to the caller's thread as the COM error object.
void setErrorInfo(const Error& e) {
    ICreateErrorInfo* create = nullptr;
    // Without an error-info creator the caller gets only the HRESULT, with no description.
    if (FAILED(CreateErrorInfo(&create))) return;
    create->SetGUID(IID__clsAdrList);
    // An error without a source is reported under "kv_AdrBridge".
    BSTR source = bstrOf(e.source().empty() ? Text(u"kv_AdrBridge") : e.source());
    BSTR description = bstrOf(e.description());
    create->SetSource(source);
    create->SetDescription(description);
    // The setters keep their own copies, so the BSTRs are freed right away.
    SysFreeString(source);
    SysFreeString(description);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        // Attaches the error to the calling thread, where the client reads it with GetErrorInfo.
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

// Gives COM clients one ClsAdrList: AutomationObject supplies the class's type information,
// reference counting and event sinks, and this class adds the members and ISupportErrorInfo.
class AdrListObject final : public AutomationObject<_clsAdrList>, public ISupportErrorInfo {
  public:
    // ClsAdrList gets a post-office factory read from the environment, a factory that builds a new
    // ClipStore each time it is asked, and the context's upgrades; the TakeData sink then links
    // its events to the connected COM sinks.
    explicit AdrListObject(const ObjectContext& context)
        : AutomationObject(
              AutomationClass{IID__clsAdrList, DIID___clsAdrList, context.interfaceInfo,
                              context.classInfo, context.maxSinks},
              context.hold),
          object_(context.st, AdrListServices{comPostOfficeFactory(context.st.platform.env),
                                              [&st = context.st] {
                                                  return std::make_unique<ClipStore>(
                                                      st.platform.env, st.platform.fs);
                                              },
                                              context.upgrades}) {
        object_.setTakeDataSink([this](int32_t& area) { raiseTakeData(area); });
    }
    // The sink is cleared first, so nothing object_ does while it is destroyed reaches
    // raiseTakeData on a half-destroyed object; then the connected sinks are dropped.
    ~AdrListObject() override {
        object_.setTakeDataSink({});
        events().clear();
    }

    // IUnknown, for ISupportErrorInfo's view of the object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return AutomationObject::QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AutomationObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return AutomationObject::Release(); }

    // IDispatch
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;

    // _clsAdrList
    HRESULT STDMETHODCALLTYPE put_ModulKennung(BSTR v) override {
        // Text setters run inside call because ClsAdrList may refuse a value with an Error; the
        // numeric and boolean setters below are called directly.
        return call([&] { object_.ModulKennung(textOf(v)); });
    }
    HRESULT STDMETHODCALLTYPE get_ModulKennung(BSTR* v) override {
        return getText(v, object_.ModulKennung());
    }
    HRESULT STDMETHODCALLTYPE put_DataBasePath(BSTR v) override {
        return call([&] { object_.DataBasePath(textOf(v)); });
    }
    HRESULT STDMETHODCALLTYPE get_DataBasePath(BSTR* v) override {
        return getText(v, object_.DataBasePath());
    }
    HRESULT STDMETHODCALLTYPE put_DBChangeAllowed(VARIANT_BOOL v) override {
        object_.DBChangeAllowed(v != VARIANT_FALSE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DBChangeAllowed(VARIANT_BOOL* v) override {
        // Each getter refuses a null out-pointer with E_POINTER before it touches the object.
        if (!v) return E_POINTER;
        *v = object_.DBChangeAllowed() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_iFlexViewMode_Wanted(short v) override {
        object_.iFlexViewMode_Wanted(v);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_iFlexViewMode_Wanted(short* v) override {
        if (!v) return E_POINTER;
        *v = object_.iFlexViewMode_Wanted();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ISBID_Wanted(LONG v) override {
        object_.ISBID_Wanted(v);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ISBID_Wanted(LONG* v) override {
        if (!v) return E_POINTER;
        *v = object_.ISBID_Wanted();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ObjectKey(BSTR v) override {
        return call([&] { object_.ObjectKey(textOf(v)); });
    }
    HRESULT STDMETHODCALLTYPE get_ObjectKey(BSTR* v) override {
        return getText(v, object_.ObjectKey());
    }
    HRESULT STDMETHODCALLTYPE put_PostID(LONG v) override {
        object_.PostID(v);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_PostID(LONG* v) override {
        if (!v) return E_POINTER;
        *v = object_.PostID();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_sVerazovAdaParameter(BSTR v) override {
        return call([&] { object_.sVerazovAdaParameter(textOf(v)); });
    }
    HRESULT STDMETHODCALLTYPE get_sVerazovAdaParameter(BSTR* v) override {
        return getText(v, object_.sVerazovAdaParameter());
    }
    HRESULT STDMETHODCALLTYPE AdrList_Close() override {
        return call([&] { object_.AdrList_Close(); });
    }
    HRESULT STDMETHODCALLTYPE AdrList_CloseAll() override {
        return call([&] { object_.AdrList_CloseAll(); });
    }
    // sDataBasePath is required; a null sAdrIDList means the optional list was left out. Both are
    // in-out, and each is replaced only when the member leaves a value for it.
    HRESULT STDMETHODCALLTYPE AdrList_Refresh(BSTR* sDataBasePath, BSTR* sAdrIDList) override {
        if (!sDataBasePath) return E_POINTER;
        return call([&] {
            Text path = textOf(*sDataBasePath);
            std::optional<Text> ids;
            if (sAdrIDList) ids = textOf(*sAdrIDList);
            object_.AdrList_Refresh(path, ids);
            putText(sDataBasePath, path);
            if (sAdrIDList && ids) putText(sAdrIDList, *ids);
        });
    }
    HRESULT STDMETHODCALLTYPE AdrList_Show(LONG* lAdrID, VARIANT_BOOL* bTakeData_Show,
                                           VARIANT_BOOL* bNewForm, LONG* lBack_Hwnd,
                                           LONG* result) override {
        // Only the result pointer is required; each null argument pointer stands for a left-out
        // optional argument. Only arguments that were given and still hold a value after the call
        // are written back.
        if (!result) return E_POINTER;
        return call([&] {
            std::optional<int32_t> id, hwnd;
            std::optional<bool> take, fresh;
            if (lAdrID) id = *lAdrID;
            if (bTakeData_Show) take = *bTakeData_Show != VARIANT_FALSE;
            if (bNewForm) fresh = *bNewForm != VARIANT_FALSE;
            if (lBack_Hwnd) hwnd = *lBack_Hwnd;
            *result = object_.AdrList_Show(id, take, fresh, hwnd);
            if (lAdrID && id) *lAdrID = *id;
            if (bTakeData_Show && take) *bTakeData_Show = *take ? VARIANT_TRUE : VARIANT_FALSE;
            if (bNewForm && fresh) *bNewForm = *fresh ? VARIANT_TRUE : VARIANT_FALSE;
            if (lBack_Hwnd && hwnd) *lBack_Hwnd = *hwnd;
        });
    }
    HRESULT STDMETHODCALLTYPE AdrList_TakeData_Hide() override {
        return call([&] { object_.AdrList_TakeData_Hide(); });
    }
    HRESULT STDMETHODCALLTYPE CallBack_AdrToClip(LONG* lMode, BSTR* sIdList, BSTR* sD,
                                                 VARIANT_BOOL* result) override {
        // lMode, sIdList and result are required; sD is optional and is written back only when it
        // was given.
        if (!lMode || !sIdList || !result) return E_POINTER;
        return call([&] {
            int32_t mode = *lMode;
            Text ids = textOf(*sIdList);
            std::optional<Text> d;
            if (sD) d = textOf(*sD);
            *result = object_.CallBack_AdrToClip(mode, ids, d) ? VARIANT_TRUE : VARIANT_FALSE;
            *lMode = mode;
            putText(sIdList, ids);
            if (sD && d) putText(sD, *d);
        });
    }
    HRESULT STDMETHODCALLTYPE CallBack_SendMail(BSTR* sIdList, VARIANT* vBack_EMailList, BSTR* sD,
                                                VARIANT_BOOL* result) override {
        if (!sIdList || !result) return E_POINTER;
        return call([&] {
            Text ids = textOf(*sIdList);
            std::optional<Variant> list;
            std::optional<Text> d;
            // A VARIANT of type VT_ERROR holding DISP_E_PARAMNOTFOUND is COM's mark for a left-out
            // optional argument, so it counts as not given, like a null pointer.
            const bool listGiven =
                vBack_EMailList && !(V_VT(vBack_EMailList) == VT_ERROR &&
                                     V_ERROR(vBack_EMailList) == DISP_E_PARAMNOTFOUND);
            if (listGiven) list = fromVariant(*vBack_EMailList);
            if (sD) d = textOf(*sD);
            *result = object_.CallBack_SendMail(ids, list, d) ? VARIANT_TRUE : VARIANT_FALSE;
            putText(sIdList, ids);
            if (listGiven && list) {
                VARIANT v;
                toVariant(*list, v);
                // The caller's old value is freed before the new one is moved in by plain copy, so
                // the caller now owns what toVariant built.
                VariantClear(vBack_EMailList);
                *vBack_EMailList = v;
            }
            if (sD && d) putText(sD, *d);
        });
    }

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
        // S_OK tells the client that errors from these interfaces come with an error object it can
        // fetch.
        return iid == IID__clsAdrList || iid == IID_IDispatch ? S_OK : S_FALSE;
    }

  private:
    void* otherInterface(REFIID iid) override {
        // The one interface this object adds beyond AutomationObject's own; nullptr for any other
        // IID.
        return iid == IID_ISupportErrorInfo ? static_cast<ISupportErrorInfo*>(this) : nullptr;
    }
    // Runs a member: an Error becomes the COM error object and its HRESULT.
    template <class Body>
    HRESULT call(Body&& body) {
        // A DispatchFault carries a ready HRESULT and sets no error object; every other exception
        // is turned into an Error, published as the thread's error object and mapped by hresultOf.
        try {
            body();
            return S_OK;
        } catch (const DispatchFault& f) {
            return f.hr;
        } catch (...) {
            const Error e = toError(std::current_exception());
            setErrorInfo(e);
            return hresultOf(e);
        }
    }
    static HRESULT getText(BSTR* out, TextView value) {
        if (!out) return E_POINTER;
        *out = bstrOf(value);
        // A null BSTR counts as an allocation failure only when the value was not empty.
        return *out || value.empty() ? S_OK : E_OUTOFMEMORY;
    }
    static void putText(BSTR* where, TextView value) {
        // The new string is allocated before the old one is freed, so on failure the caller's
        // string stays as it was and E_OUTOFMEMORY leaves through call or Invoke.
        BSTR b = bstrOf(value);
        if (!b && !value.empty()) throw DispatchFault{E_OUTOFMEMORY, std::nullopt};
        SysFreeString(*where);
        *where = b;
    }
    // The member behind a dispatch id, called with the arguments of Invoke.
    void dispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result);
    // Raises TakeData on every sink; each sink's failure is its own.
    void raiseTakeData(int32_t& area);

    ClsAdrList object_;
};

void AdrListObject::raiseTakeData(int32_t& area) {
    // Each sink gets its own LONG holding area's current value, passed by reference as the one
    // argument of dispatch id 1. The HRESULT of each Invoke is not checked, so one failing sink
    // does not stop the others. Each pointer from sinks() is released after its call.
    for (IDispatch* d : events().sinks()) {
        LONG value = area;
        VARIANT arg;
        VariantInit(&arg);
        V_VT(&arg) = VT_BYREF | VT_I4;
        V_I4REF(&arg) = &value;
        DISPPARAMS params{&arg, nullptr, 1, 0};
        d->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                  nullptr);
        d->Release();
    }
}

HRESULT AdrListObject::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    // IDispatch requires IID_NULL here; any other value is refused before the member runs.
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    try {
        dispatch(id, flags, params, result);
        return S_OK;
    } catch (const DispatchFault& f) {
        // argErr is filled only when the caller gave one and the fault names an argument.
        if (argErr && f.argErr) *argErr = *f.argErr;
        return f.hr;
    } catch (...) {
        const Error e = toError(std::current_exception());
        // Without an EXCEPINFO the error goes through the thread's error object, as in the vtable
        // members. With one, its source, description and scode are filled in, and DISP_E_EXCEPTION
        // tells the client to look there; the caller frees those BSTRs.
        if (!excepInfo) {
            setErrorInfo(e);
            return hresultOf(e);
        }
        *excepInfo = EXCEPINFO{};
        excepInfo->bstrSource = bstrOf(e.source().empty() ? Text(u"kv_AdrBridge") : e.source());
        excepInfo->bstrDescription = bstrOf(e.description());
        excepInfo->scode = hresultOf(e);
        return DISP_E_EXCEPTION;
    }
}

void AdrListObject::dispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
    // The flags may be combined: a method that returns a value can be called with both
    // DISPATCH_METHOD and DISPATCH_PROPERTYGET.
    const bool get = flags & DISPATCH_PROPERTYGET;
    const bool put = flags & DISPATCH_PROPERTYPUT;
    const bool method = flags & DISPATCH_METHOD;
    // A property put takes exactly one argument and a get takes none; a call with neither flag is
    // refused as not found.
    auto property = [&](auto read, auto write) {
        if (put) {
            write(DispatchArgs(params, 1, 1, true));
        } else if (get) {
            DispatchArgs(params, 0, 0, false);
            read();
        } else {
            throw DispatchFault{DISP_E_MEMBERNOTFOUND, std::nullopt};
        }
    };
    // Methods accept the method or the get flag and between required and most arguments, which
    // DispatchArgs checks.
    auto methodArgs = [&](unsigned required, unsigned most) {
        if (!method && !get) throw DispatchFault{DISP_E_MEMBERNOTFOUND, std::nullopt};
        return DispatchArgs(params, required, most, false);
    };
    ClsAdrList& o = object_;
    // The dispatch ids are those of adrListMembers. Each in-out argument is written back with put
    // after the member returns, and an optional one only when it was given.
    switch (id) {
        case 0x68030007:
            return property([&] { setResult(result, TextView(o.ModulKennung())); },
                            [&](const DispatchArgs& a) { o.ModulKennung(a.text(0)); });
        case 0x68030006:
            return property([&] { setResult(result, TextView(o.DataBasePath())); },
                            [&](const DispatchArgs& a) { o.DataBasePath(a.text(0)); });
        case 0x68030005:
            return property([&] { setResult(result, o.DBChangeAllowed()); },
                            [&](const DispatchArgs& a) { o.DBChangeAllowed(a.boolean(0)); });
        case 0x68030004:
            return property([&] { setResult(result, o.iFlexViewMode_Wanted()); },
                            [&](const DispatchArgs& a) { o.iFlexViewMode_Wanted(a.short16(0)); });
        case 0x68030003:
            return property([&] { setResult(result, o.ISBID_Wanted()); },
                            [&](const DispatchArgs& a) { o.ISBID_Wanted(a.long32(0)); });
        case 0x68030002:
            return property([&] { setResult(result, TextView(o.ObjectKey())); },
                            [&](const DispatchArgs& a) { o.ObjectKey(a.text(0)); });
        case 0x68030001:
            return property([&] { setResult(result, o.PostID()); },
                            [&](const DispatchArgs& a) { o.PostID(a.long32(0)); });
        case 0x68030000:
            return property([&] { setResult(result, TextView(o.sVerazovAdaParameter())); },
                            [&](const DispatchArgs& a) { o.sVerazovAdaParameter(a.text(0)); });
        case 0x60030008:
            methodArgs(0, 0);
            return o.AdrList_Close();
        case 0x60030009:
            methodArgs(0, 0);
            return o.AdrList_CloseAll();
        // Example: a call with one argument leaves ids unset, so only the path is written back.
        case 0x6003000A: {
            const DispatchArgs a = methodArgs(1, 2);
            Text path = a.text(0);
            std::optional<Text> ids;
            if (!a.omitted(1)) ids = a.text(1);
            o.AdrList_Refresh(path, ids);
            a.put(0, TextView(path));
            if (ids) a.put(1, TextView(*ids));
            return;
        }
        // All four arguments are optional; the value AdrList_Show returns becomes the call's
        // result.
        case 0x6003000B: {
            const DispatchArgs a = methodArgs(0, 4);
            std::optional<int32_t> lAdrID, lBack_Hwnd;
            std::optional<bool> bTakeData_Show, bNewForm;
            if (!a.omitted(0)) lAdrID = a.long32(0);
            if (!a.omitted(1)) bTakeData_Show = a.boolean(1);
            if (!a.omitted(2)) bNewForm = a.boolean(2);
            if (!a.omitted(3)) lBack_Hwnd = a.long32(3);
            const int32_t shown = o.AdrList_Show(lAdrID, bTakeData_Show, bNewForm, lBack_Hwnd);
            if (lAdrID) a.put(0, *lAdrID);
            if (bTakeData_Show) a.put(1, *bTakeData_Show);
            if (bNewForm) a.put(2, *bNewForm);
            if (lBack_Hwnd) a.put(3, *lBack_Hwnd);
            return setResult(result, shown);
        }
        case 0x6003000C:
            methodArgs(0, 0);
            return o.AdrList_TakeData_Hide();
        // lMode and sIdList are required and are always written back; sD only when it was given.
        case 0x6003000D: {
            const DispatchArgs a = methodArgs(2, 3);
            int32_t lMode = a.long32(0);
            Text sIdList = a.text(1);
            std::optional<Text> sD;
            if (!a.omitted(2)) sD = a.text(2);
            const bool done = o.CallBack_AdrToClip(lMode, sIdList, sD);
            a.put(0, lMode);
            a.put(1, TextView(sIdList));
            if (sD) a.put(2, TextView(*sD));
            return setResult(result, done);
        }
        // vBack_EMailList is read as any Variant and is written back only when it was given and is
        // still set after the call.
        case 0x6003000E: {
            const DispatchArgs a = methodArgs(1, 3);
            Text sIdList = a.text(0);
            std::optional<Variant> list;
            std::optional<Text> sD;
            if (!a.omitted(1)) list = a.variant(1);
            if (!a.omitted(2)) sD = a.text(2);
            const bool done = o.CallBack_SendMail(sIdList, list, sD);
            a.put(0, TextView(sIdList));
            if (list) a.put(1, *list);
            if (sD) a.put(2, TextView(*sD));
            return setResult(result, done);
        }
        default:
            // Any other id is not a member of _clsAdrList.
            throw DispatchFault{DISP_E_MEMBERNOTFOUND, std::nullopt};
    }
}

}  // namespace

long createAdrListObject(const ObjectContext& context, const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    AdrListObject* object = nullptr;
    // A failed construction gives E_OUTOFMEMORY for bad_alloc and E_FAIL for anything else, with
    // *out left null.
    try {
        object = new AdrListObject(context);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
    // QueryInterface takes the caller's reference; the Release after it gives up the one held
    // since construction, so an object whose IID is refused is destroyed here.
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

}  // namespace adr::com
