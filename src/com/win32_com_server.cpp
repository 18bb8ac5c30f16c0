#include "com/win32_com_server.h"

#include <atomic>

#include "com/win32_adr_list_object.h"
#include "com/win32_com_check.h"
#include "platform/system_platform.h"
#include "server/server_settings.h"

#include <windows.h>

#include <oleauto.h>

#include "kv_AdrBridge.h"

namespace adr::com {

namespace {

// The process ends when its last object and its last lock are gone:
// COM's count of the server process, which also stops new activations
// reaching a server on its way out.
class ServerLifetime {
  public:
    explicit ServerLifetime(DWORD thread) : thread_(thread) {}
    void hold() {
        CoAddRefServerProcess();
        ever_ = true;
    }
    void letGo() {
        if (CoReleaseServerProcess() == 0) PostThreadMessageW(thread_, WM_QUIT, 0, 0);
    }
    bool everHeld() const { return ever_; }

  private:
    DWORD thread_;
    std::atomic<bool> ever_{false};
};

class ClassObject final : public IClassFactory {
  public:
    ClassObject(ObjectContext& context, ServerLifetime& lifetime)
        : context_(context), lifetime_(lifetime) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // Lives as long as the loop: COM's references do not end it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return createAdrListObject(context_, iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            lifetime_.hold();
        else
            lifetime_.letGo();
        return S_OK;
    }

  private:
    ObjectContext& context_;
    ServerLifetime& lifetime_;
};

struct ComApartment {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComApartment() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

template <class T>
struct Held {
    T* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
};

}  // namespace

ComServerSettings ComServerSettings::fromEnvironment(const Environment& env) {
    ComServerSettings s;
    s.idleTimeout = msSetting(env, "ADRBRIDGE_SERVER_IDLE_MS", s.idleTimeout);
    s.maxSinksPerObject = countSetting(env, "ADRBRIDGE_MAX_SINKS_PER_OBJECT", s.maxSinksPerObject);
    return s;
}

int runComServer(ProcessState& st, DatabaseUpgrades& upgrades, const ComServerSettings& settings) {
    ComApartment apartment;
    check(apartment.hr, "CoInitializeEx");
    // The type library is a resource of the program itself.
    Held<ITypeLib> library;
    check(LoadTypeLibEx(currentExecutablePath().c_str(), REGKIND_NONE, &library.p),
          "LoadTypeLibEx");
    Held<ITypeInfo> interfaceInfo, classInfo;
    check(library.p->GetTypeInfoOfGuid(IID__clsAdrList, &interfaceInfo.p), "GetTypeInfoOfGuid");
    check(library.p->GetTypeInfoOfGuid(CLSID_clsAdrList, &classInfo.p), "GetTypeInfoOfGuid");

    // The message queue exists before anyone may post to it.
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    ServerLifetime lifetime(GetCurrentThreadId());
    ObjectContext context{st,
                          upgrades,
                          interfaceInfo.p,
                          classInfo.p,
                          settings.maxSinksPerObject,
                          [&lifetime] { lifetime.hold(); },
                          [&lifetime] { lifetime.letGo(); }};
    ClassObject factory(context, lifetime);
    DWORD cookie = 0;
    check(CoRegisterClassObject(CLSID_clsAdrList, &factory, CLSCTX_LOCAL_SERVER,
                                REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie),
          "CoRegisterClassObject");
    check(CoResumeClassObjects(), "CoResumeClassObjects");

    // A server started for a client that never came ends after a while.
    const UINT_PTR idle =
        SetTimer(nullptr, 0, static_cast<UINT>(settings.idleTimeout.count()), nullptr);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.wParam == idle && msg.hwnd == nullptr) {
            KillTimer(nullptr, idle);
            if (!lifetime.everHeld()) break;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, idle);
    CoRevokeClassObject(cookie);
    return 0;
}

}  // namespace adr::com
