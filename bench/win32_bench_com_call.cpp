// The COM server's calls against the floor of a cross-process COM call: an
// empty method of a minimal local server (this program, run with --serve).
// Run under Wine from the repository root, with the servers registered:
//
//   scripts/with_wine.sh bash -c 'wine build/windows/kv_AdrBridge.exe /RegServer &&
//     wine build/windows/adrpost.exe /RegServer &&
//     wine build/windows/bench/win32_bench_com_call.exe'
//
// Prints per call: the floor, a property get through IDispatch::Invoke
// (target <= 1.5 x floor) and AdrList_Show with the list running (this
// program plays the list; target <= 3 x floor).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "com/win32_com_post_office.h"
#include "com/win32_local_server.h"
#include "platform/system_platform.h"

#include <windows.h>

#include <oleauto.h>

namespace {

// {579F5DDA-AEA4-45D1-BA97-E3672A9EF60A}
const GUID kFloorClass = {
    0x579f5dda, 0xaea4, 0x45d1, {0xba, 0x97, 0xe3, 0x67, 0x2a, 0x9e, 0xf6, 0x0a}};
constexpr wchar_t kFloorKey[] = L"CLSID\\{579F5DDA-AEA4-45D1-BA97-E3672A9EF60A}";

// Only IDispatch, whose every method returns at once.
class Floor final : public IDispatch {
  public:
    explicit Floor(adr::com::ServerHold& hold) : hold_(hold) { hold_.hold(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_IDispatch) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            adr::com::ServerHold& hold = hold_;
            delete this;
            hold.letGo();
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return S_OK;
    }

  private:
    adr::com::ServerHold& hold_;
    ULONG refs_ = 1;
};

void registerFloor() {
    const std::wstring command = L"\"" + adr::currentExecutablePath().wstring() + L"\" --serve";
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kFloorKey) + L"\\LocalServer32").c_str(), 0,
                    nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
}

// Seconds per call of body: the best of five rounds of n calls, after a
// warm-up (the machine's other work only ever adds time).
template <class Body>
double perCall(int n, Body&& body) {
    for (int i = 0; i < n / 10; ++i) body();
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) body();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / n);
    }
    return best;
}

IDispatch* make(const CLSID& clsid) {
    IDispatch* d = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&d)))) {
        std::fprintf(stderr, "bench: the server cannot be made: is it registered?\n");
        std::exit(1);
    }
    return d;
}

HRESULT call(IDispatch* d, DISPID id, WORD flags, VARIANT* result) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return d->Invoke(id, IID_NULL, 0, flags, &none, result, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    adr::com::ComApartment apartment;
    if (argc > 1 && std::string(argv[1]) == "--serve") {
        adr::com::runLocalServer(
            kFloorClass,
            [](adr::com::ServerHold& hold, const GUID& iid, void** out) -> long {
                Floor* f = new Floor(hold);
                const HRESULT hr = f->QueryInterface(iid, out);
                f->Release();
                return hr;
            },
            std::chrono::seconds(30));
        return 0;
    }
    registerFloor();
    IDispatch* floor = make(kFloorClass);
    CLSID adrList{};
    CLSIDFromProgID(L"kv_AdrBridge.clsAdrList", &adrList);
    IDispatch* object = make(adrList);
    // This program is the running address list.
    adr::com::ComPostOffice list(adr::com::kOwnPostProgId);
    list.registerKey(u"ADRCENTER");

    // A client names its database: the show then reads no settings for it.
    VARIANT path;
    VariantInit(&path);
    V_VT(&path) = VT_BSTR;
    V_BSTR(&path) = SysAllocString(L"W:\\ADRESSEN.KV3DB");
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&path, &named, 1, 1};
    object->Invoke(0x68030006, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr);
    VariantClear(&path);

    const int n = 400;
    const double floorCall = perCall(n, [&] { call(floor, 1, DISPATCH_METHOD, nullptr); });
    const double get = perCall(n, [&] {
        VARIANT v;
        VariantInit(&v);
        call(object, 0x68030007, DISPATCH_PROPERTYGET, &v);
        VariantClear(&v);
    });
    const double show = perCall(n / 4, [&] {
        VARIANT v;
        VariantInit(&v);
        call(object, 0x6003000B, DISPATCH_METHOD, &v);
        // The messages of the show reach this program through its loop.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    });
    std::printf("floor (empty method of a minimal local server): %8.1f us per call\n",
                floorCall * 1e6);
    std::printf(
        "property get through IDispatch::Invoke:         %8.1f us, ratio %.2f (target <= 1.5)\n",
        get * 1e6, get / floorCall);
    std::printf(
        "AdrList_Show, list running:                     %8.1f us, ratio %.2f (target <= 3)\n",
        show * 1e6, show / floorCall);
    object->Release();
    floor->Release();
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kFloorKey);
    RegDeleteKeyW(HKEY_CLASSES_ROOT, kFloorKey);
    return 0;
}
