#pragma once
// What each automation object of our servers is besides its own members:
// IUnknown with the server's hold, IDispatch's type information from the
// server's type library, one connection point for its events and the
// class information. Included by the COM face's sources only, after the
// headers that declare names <windows.h> turns into macros (PostMessage).

#include <atomic>
#include <cstddef>

#include "com/win32_event_source.h"
#include "com/win32_local_server.h"

#include <windows.h>

#include <ocidl.h>
#include <olectl.h>

namespace adr::com {

// The type information and limits the objects of one class share.
struct AutomationClass {
    const IID& dual;    // the default interface
    const IID& events;  // the default source interface
    ITypeInfo* interfaceInfo;
    ITypeInfo* classInfo;
    size_t maxSinks;
};

template <class Dual>
class AutomationObject : public Dual, public IConnectionPointContainer, public IProvideClassInfo2 {
  public:
    AutomationObject(const AutomationClass& c, ServerHold& hold)
        : class_(c), hold_(hold), events_(*static_cast<Dual*>(this), c.events, c.maxSinks) {
        hold_.hold();
    }
    virtual ~AutomationObject() = default;
    AutomationObject(const AutomationObject&) = delete;
    AutomationObject& operator=(const AutomationObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == class_.dual)
            *out = static_cast<Dual*>(this);
        else if (iid == IID_IConnectionPointContainer)
            *out = static_cast<IConnectionPointContainer*>(this);
        else if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2)
            *out = static_cast<IProvideClassInfo2*>(this);
        else
            *out = otherInterface(iid);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            ServerHold& hold = hold_;
            delete this;
            hold.letGo();
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        class_.interfaceInfo->AddRef();
        *out = class_.interfaceInfo;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return DispGetIDsOfNames(class_.interfaceInfo, names, count, ids);
    }

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != class_.events) return CONNECT_E_NOCONNECTION;
        *out = events_.point();
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** out) override {
        if (!out) return E_POINTER;
        class_.classInfo->AddRef();
        *out = class_.classInfo;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* out) override {
        if (!out) return E_POINTER;
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
        *out = class_.events;
        return S_OK;
    }

  protected:
    // An interface beyond those above, or nullptr.
    virtual void* otherInterface(REFIID) { return nullptr; }
    EventSource& events() { return events_; }
    ITypeInfo* interfaceInfo() const { return class_.interfaceInfo; }

  private:
    std::atomic<ULONG> refs_{1};
    AutomationClass class_;
    ServerHold& hold_;
    EventSource events_;
};

}  // namespace adr::com
