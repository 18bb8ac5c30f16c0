/*
 * Runs a local COM server on the calling thread. A class object held on the stack is registered
 * suspended and then resumed, and a message loop runs until WM_QUIT arrives or an idle timer
 * fires. ProcessHold ties the lifetime of objects and locks to COM's server process count and
 * posts WM_QUIT to the loop thread when that count reaches zero. Type information comes from the
 * type library embedded in the running executable, loaded without registering it. Registration
 * writes keys under HKEY_CLASSES_ROOT and registers that library.
 */
#include "com/win32_local_server.h"

#include <atomic>

#include "com/win32_com_check.h"
#include "platform/system_platform.h"

#include <windows.h>

#include <oleauto.h>

namespace adr::com {

namespace {

// The process ends when its last object and its last lock are gone:
// COM's count of the server process, which also stops new activations
// reaching a server on its way out.
class ProcessHold final : public ServerHold {
  public:
    explicit ProcessHold(DWORD thread) : thread_(thread) {}
    void hold() override {
        CoAddRefServerProcess();
        // Read by the loop when the idle timer fires: only a server that never held anything ends
        // then.
        ever_ = true;
    }
    void letGo() override {
        // A count of zero means the last object or lock is gone, so the loop on thread_ is told to
        // quit.
        if (CoReleaseServerProcess() == 0) PostThreadMessageW(thread_, WM_QUIT, 0, 0);
    }
    bool everHeld() const { return ever_; }

  private:
    DWORD thread_;
    std::atomic<bool> ever_{false};
};

class ClassObject final : public IClassFactory {
  public:
    ClassObject(const ObjectMaker& make, ProcessHold& hold) : make_(make), hold_(hold) {}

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
        // Aggregation is refused, so the maker is only ever asked for a standalone object.
        if (outer) return CLASS_E_NOAGGREGATION;
        return make_(hold_, iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // LockServer(TRUE) counts like an object, keeping the process until the matching
        // LockServer(FALSE).
        if (lock)
            hold_.hold();
        else
            hold_.letGo();
        return S_OK;
    }

  private:
    const ObjectMaker& make_;
    ProcessHold& hold_;
};

std::wstring guidText(const GUID& g) {
    wchar_t text[40] = {};
    // A GUID in braces is 38 characters plus the terminator, so 40 characters hold it.
    StringFromGUID2(g, text, 40);
    return text;
}

void setValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY k = nullptr;
    check(HRESULT_FROM_WIN32(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &k, nullptr)),
          "RegCreateKeyExW");
    const LONG r = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    // The key is closed before the check, so a failed write does not leave it open.
    RegCloseKey(k);
    check(HRESULT_FROM_WIN32(r), "RegSetValueExW");
}

bool keyExists(const std::wstring& key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

void deleteTree(const std::wstring& key) {
    const LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    // An absent key is no fault, which lets unregistering run again without error.
    if (r == ERROR_FILE_NOT_FOUND) return;
    check(HRESULT_FROM_WIN32(r), "RegDeleteTreeW");
    // Removes the key itself as well, if it still stands; the result of this call is not checked.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
}

ITypeLib* ownTypeLibrary() {
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads the library without writing anything to the registry.
    check(LoadTypeLibEx(currentExecutablePath().c_str(), REGKIND_NONE, &library), "LoadTypeLibEx");
    return library;
}

}  // namespace

ComApartment::ComApartment() {
    check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), "CoInitializeEx");
}

ComApartment::~ComApartment() {
    CoUninitialize();
}

void runLocalServer(const _GUID& clsid, const ObjectMaker& make,
                    std::chrono::milliseconds idleTimeout) {
    // The message queue exists before anyone may post to it.
    MSG msg;
    // PostThreadMessageW fails for a thread without a queue; PeekMessageW makes the queue here.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    ProcessHold hold(GetCurrentThreadId());
    ClassObject factory(make, hold);
    DWORD cookie = 0;
    // Registered suspended and then resumed, so activations start only once the class object is in
    // place; MULTIPLEUSE lets this one object serve every client.
    check(CoRegisterClassObject(clsid, &factory, CLSCTX_LOCAL_SERVER,
                                REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie),
          "CoRegisterClassObject");
    check(CoResumeClassObjects(), "CoResumeClassObjects");

    // A server started for a client that never came ends after a while.
    const UINT_PTR idle = SetTimer(nullptr, 0, static_cast<UINT>(idleTimeout.count()), nullptr);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A thread timer has no window, so it is told apart from other timers by the id SetTimer
        // returned.
        if (msg.message == WM_TIMER && msg.wParam == idle && msg.hwnd == nullptr) {
            KillTimer(nullptr, idle);
            // The timer fires once. If an object or lock was ever held, the loop goes on waiting
            // for the last letGo; with the default 30000 ms and no client by then, the loop ends.
            if (!hold.everHeld()) break;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Killed again for the exit through WM_QUIT; the result is not used.
    KillTimer(nullptr, idle);
    CoRevokeClassObject(cookie);
}

ITypeInfo* ownTypeInfo(const _GUID& guid) {
    ITypeLib* library = ownTypeLibrary();
    ITypeInfo* info = nullptr;
    const HRESULT hr = library->GetTypeInfoOfGuid(guid, &info);
    // The library is released before the check, so a failed lookup does not keep it loaded.
    library->Release();
    check(hr, "GetTypeInfoOfGuid");
    return info;
}

void registerLocalServer(const ServerRegistration& r, const std::filesystem::path& program) {
    const std::wstring clsid = L"CLSID\\" + guidText(*r.clsid);
    setValue(r.progId, nullptr, r.progId);
    setValue(std::wstring(r.progId) + L"\\CLSID", nullptr, guidText(*r.clsid));
    setValue(clsid, nullptr, r.progId);
    // The path is quoted, so a program path with spaces still starts the right file.
    setValue(clsid + L"\\LocalServer32", nullptr, L"\"" + program.wstring() + L"\"");
    setValue(clsid + L"\\ProgID", nullptr, r.progId);
    setValue(clsid + L"\\VersionIndependentProgID", nullptr, r.progId);
    setValue(clsid + L"\\TypeLib", nullptr, guidText(*r.libid));
    setValue(clsid + L"\\Version", nullptr,
             std::to_wstring(r.major) + L"." + std::to_wstring(r.minor));
    setValue(clsid + L"\\Programmable", nullptr, L"");
    // The type library, and with it the interfaces, marshalled by the
    // automation's own proxy.
    ITypeLib* library = nullptr;
    check(LoadTypeLibEx(program.c_str(), REGKIND_NONE, &library), "LoadTypeLibEx");
    std::wstring path = program.wstring();
    // RegisterTypeLib takes a non-const path, hence the copy into path.
    const HRESULT hr = RegisterTypeLib(library, path.data(), nullptr);
    library->Release();
    check(hr, "RegisterTypeLib");
}

void unregisterLocalServer(const ServerRegistration& r) {
    const std::wstring library = L"TypeLib\\" + guidText(*r.libid);
    // Only when the library key exists, so a second unregister does not fail here; the tree is
    // then deleted to remove whatever remains under it.
    if (keyExists(library)) {
        check(UnRegisterTypeLib(*r.libid, r.major, r.minor, LOCALE_NEUTRAL, SYS_WIN64),
              "UnRegisterTypeLib");
        deleteTree(library);
    }
    deleteTree(L"CLSID\\" + guidText(*r.clsid));
    deleteTree(r.progId);
}

}  // namespace adr::com
