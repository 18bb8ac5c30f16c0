// kv_AdrBridge.exe as its clients meet it: registered, started by COM in a
// process of its own, called through IDispatch and its vtable, and gone
// after the last release.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "com/com_test_support.h"
#include "support/child.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/under_wine.h"

#include <windows.h>

#include <ocidl.h>
#include <olectl.h>
#include <tlhelp32.h>

#include "kv_AdrBridge.h"

namespace adr::test {
namespace {

constexpr wchar_t kProgId[] = L"kv_AdrBridge.clsAdrList";

// A VARIANT cleared at the end of its scope.
struct Var : VARIANT {
    Var() { VariantInit(this); }
    explicit Var(const std::wstring& s) : Var() {
        V_VT(this) = VT_BSTR;
        V_BSTR(this) = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    }
    explicit Var(LONG v) : Var() {
        V_VT(this) = VT_I4;
        V_I4(this) = v;
    }
    ~Var() { VariantClear(this); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
};

std::wstring textOf(BSTR b) {
    return b ? std::wstring(b, SysStringLen(b)) : std::wstring();
}

int runAdrBridge(const std::string& sw) {
    return runServer("kv_AdrBridge", sw);
}

// How many kv_AdrBridge.exe processes run.
int serverProcesses() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    int n = 0;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        if (_wcsicmp(e.szExeFile, L"kv_AdrBridge.exe") == 0) ++n;
    CloseHandle(snap);
    return n;
}

// Waits up to 20 s for the count of server processes to become n.
bool serverProcessesBecome(int n) {
    for (int i = 0; i < 200; ++i) {
        if (serverProcesses() == n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class ComServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(runAdrBridge("/RegServer"), 0);
    }
    void TearDown() override { CoUninitialize(); }

    // A new object in the server, by its ProgID, as late-binding clients make it.
    void create(Ptr<IDispatch>& object) {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK);
        ASSERT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object.out()),
            S_OK);
    }

    static HRESULT put(IDispatch* o, DISPID id, VARIANT& value) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        return o->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                         nullptr, nullptr);
    }
    static HRESULT get(IDispatch* o, DISPID id, Var& result) {
        DISPPARAMS params{nullptr, nullptr, 0, 0};
        return o->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params, &result,
                         nullptr, nullptr);
    }
    // Calls a method; args in the order of the member's list.
    static HRESULT call(IDispatch* o, DISPID id, std::vector<VARIANT*> args, Var* result,
                        UINT* argErr = nullptr) {
        std::vector<VARIANT> reversed;
        for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(**it);
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return o->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                         nullptr, argErr);
    }
};

TEST_F(ComServerTest, RegistersTwiceAndUnregistersWithoutRegistration) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_clsAdrList));
    ASSERT_EQ(runAdrBridge("-regserver"), 0);  // again, in another spelling
    ITypeLib* library = nullptr;
    ASSERT_EQ(LoadRegTypeLib(LIBID_kv_AdrBridge, 1, 0, LOCALE_NEUTRAL, &library), S_OK);
    library->Release();

    EXPECT_EQ(runAdrBridge("/UnregServer"), 0);
    EXPECT_NE(CLSIDFromProgID(kProgId, &clsid), S_OK);
    EXPECT_NE(LoadRegTypeLib(LIBID_kv_AdrBridge, 1, 0, LOCALE_NEUTRAL, &library), S_OK);
    EXPECT_EQ(runAdrBridge("/UnregServer"), 0);
    EXPECT_EQ(runAdrBridge("/NoSuchSwitch"), 2);

    ASSERT_EQ(runAdrBridge("/RegServer"), 0);
    EXPECT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK);
}

// The interface as the type library tells it: every member in its vtable
// slot with its dispatch id, and the flags of the interface and the class.
TEST_F(ComServerTest, TheTypeLibraryListsEveryMemberInItsSlot) {
    struct Member {
        const wchar_t* name;
        INVOKEKIND kind;
        MEMBERID id;
    };
    const auto put = INVOKE_PROPERTYPUT, get = INVOKE_PROPERTYGET, method = INVOKE_FUNC;
    const Member members[] = {
        {L"ModulKennung", put, 0x68030007},
        {L"ModulKennung", get, 0x68030007},
        {L"DataBasePath", put, 0x68030006},
        {L"DataBasePath", get, 0x68030006},
        {L"DBChangeAllowed", put, 0x68030005},
        {L"DBChangeAllowed", get, 0x68030005},
        {L"iFlexViewMode_Wanted", put, 0x68030004},
        {L"iFlexViewMode_Wanted", get, 0x68030004},
        {L"ISBID_Wanted", put, 0x68030003},
        {L"ISBID_Wanted", get, 0x68030003},
        {L"ObjectKey", put, 0x68030002},
        {L"ObjectKey", get, 0x68030002},
        {L"PostID", put, 0x68030001},
        {L"PostID", get, 0x68030001},
        {L"sVerazovAdaParameter", put, 0x68030000},
        {L"sVerazovAdaParameter", get, 0x68030000},
        {L"AdrList_Close", method, 0x60030008},
        {L"AdrList_CloseAll", method, 0x60030009},
        {L"AdrList_Refresh", method, 0x6003000A},
        {L"AdrList_Show", method, 0x6003000B},
        {L"AdrList_TakeData_Hide", method, 0x6003000C},
        {L"CallBack_AdrToClip", method, 0x6003000D},
        {L"CallBack_SendMail", method, 0x6003000E},
    };
    Ptr<ITypeLib> library;
    ASSERT_EQ(LoadRegTypeLib(LIBID_kv_AdrBridge, 1, 0, LOCALE_NEUTRAL, &library.p), S_OK);
    Ptr<ITypeInfo> dual;
    ASSERT_EQ(library->GetTypeInfoOfGuid(IID__clsAdrList, &dual.p), S_OK);
    // A dual interface's dispatch side leads to its vtable side.
    Ptr<ITypeInfo> vtable;
    HREFTYPE ref = 0;
    ASSERT_EQ(dual->GetRefTypeOfImplType(-1, &ref), S_OK);
    ASSERT_EQ(dual->GetRefTypeInfo(ref, &vtable.p), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    EXPECT_EQ(attr->cFuncs, std::size(members));
    const WORD flags =
        TYPEFLAG_FDUAL | TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION;
    EXPECT_EQ(attr->wTypeFlags & flags, flags);
    const UINT funcs = attr->cFuncs;
    vtable->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < funcs && i < std::size(members); ++i) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(vtable->GetFuncDesc(i, &f), S_OK);
        BSTR name = nullptr;
        vtable->GetDocumentation(f->memid, &name, nullptr, nullptr, nullptr);
        EXPECT_EQ(textOf(name), members[i].name) << i;
        SysFreeString(name);
        EXPECT_EQ(f->invkind, members[i].kind) << i;
        EXPECT_EQ(f->memid, members[i].id) << i;
        EXPECT_EQ(f->oVft / static_cast<SHORT>(sizeof(void*)), static_cast<SHORT>(7 + i)) << i;
        vtable->ReleaseFuncDesc(f);
    }

    Ptr<ITypeInfo> coclass;
    ASSERT_EQ(library->GetTypeInfoOfGuid(CLSID_clsAdrList, &coclass.p), S_OK);
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    const WORD classFlags = TYPEFLAG_FCANCREATE | TYPEFLAG_FAPPOBJECT | TYPEFLAG_FPREDECLID;
    EXPECT_EQ(attr->wTypeFlags & classFlags, classFlags);
    coclass->ReleaseTypeAttr(attr);
    Ptr<ITypeInfo> events;
    ASSERT_EQ(library->GetTypeInfoOfGuid(DIID___clsAdrList, &events.p), S_OK);
    MEMBERID id = 0;
    LPOLESTR takeData = const_cast<LPOLESTR>(L"TakeData");
    ASSERT_EQ(events->GetIDsOfNames(&takeData, 1, &id), S_OK);
    EXPECT_EQ(id, 1);
}

TEST_F(ComServerTest, PropertiesKeepWhatIsPutByNameAndByDispatchId) {
    Ptr<IDispatch> o;
    create(o);
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"modulkennung");
    ASSERT_EQ(o->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, 0x68030007);
    name = const_cast<LPOLESTR>(L"NoSuchMember");
    EXPECT_EQ(o->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);

    // Texts come back as they went: empty, with embedded zeros and a lone
    // surrogate, and 10 MB (on one property: each crosses twice).
    const std::wstring big(10 * 1024 * 1024, L'x');
    const std::wstring odd = std::wstring(L"a\0b", 3) + L"\xD800" + L"Grüße";
    for (const DISPID textId : {0x68030007, 0x68030006, 0x68030002, 0x68030000}) {
        for (const std::wstring& value :
             {std::wstring(), odd, textId == 0x68030007 ? big : odd + odd}) {
            Var v(value);
            ASSERT_EQ(put(o.p, textId, v), S_OK);
            Var back;
            ASSERT_EQ(get(o.p, textId, back), S_OK);
            ASSERT_EQ(V_VT(&back), VT_BSTR);
            EXPECT_TRUE(textOf(V_BSTR(&back)) == value) << std::hex << textId;
        }
    }
    // Numbers and the flag in their own types, converted from what is put.
    struct Case {
        DISPID id;
        Var value;
        VARTYPE type;
        LONG expected;
    };
    Case cases[] = {{0x68030004, Var(L"-5"), VT_I2, -5},
                    {0x68030003, Var(2147483647), VT_I4, 2147483647},
                    {0x68030001, Var(L"17"), VT_I4, 17},
                    {0x68030005, Var(1), VT_BOOL, VARIANT_TRUE}};
    for (Case& c : cases) {
        ASSERT_EQ(put(o.p, c.id, c.value), S_OK) << std::hex << c.id;
        Var back;
        ASSERT_EQ(get(o.p, c.id, back), S_OK);
        ASSERT_EQ(V_VT(&back), c.type);
        Var asLong;
        ASSERT_EQ(VariantChangeType(&asLong, &back, 0, VT_I4), S_OK);
        EXPECT_EQ(V_I4(&asLong), c.expected) << std::hex << c.id;
    }
}

TEST_F(ComServerTest, BadCallsGetTheirHresultAndChangeNothing) {
    Ptr<IDispatch> o;
    create(o);
    Var start(L"KOSTEN");
    ASSERT_EQ(put(o.p, 0x68030007, start), S_OK);
    Var isbid(42);
    ASSERT_EQ(put(o.p, 0x68030003, isbid), S_OK);

    Var letters(L"abc"), tooBig(70000);
    UINT argErr = 99;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&letters, &named, 1, 1};
    EXPECT_EQ(o->Invoke(0x68030003, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                        &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    EXPECT_EQ(put(o.p, 0x68030004, tooBig), DISP_E_OVERFLOW);
    EXPECT_EQ(put(o.p, 0x1234, letters), DISP_E_MEMBERNOTFOUND);
    Var ignored;
    EXPECT_EQ(get(o.p, 0x1234, ignored), DISP_E_MEMBERNOTFOUND);
    // Argument counts: none where none is taken, too few, too many.
    Var one(1);
    EXPECT_EQ(call(o.p, 0x60030008, {&one}, nullptr), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(call(o.p, 0x6003000A, {}, nullptr), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(call(o.p, 0x6003000B, {&one, &one, &one, &one, &one}, &ignored),
              DISP_E_BADPARAMCOUNT);
    // A required argument passed as "missing".
    Var missing;
    V_VT(&missing) = VT_ERROR;
    V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
    Var ids(L"1");
    EXPECT_EQ(call(o.p, 0x6003000D, {&missing, &ids}, &ignored), DISP_E_PARAMNOTOPTIONAL);
    // An object where a text belongs.
    Var object;
    V_VT(&object) = VT_DISPATCH;
    V_DISPATCH(&object) = nullptr;
    EXPECT_EQ(call(o.p, 0x6003000A, {&object}, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    // Named arguments other than a put's value, and an interface id.
    DISPID other = 0;
    DISPPARAMS namedCall{&one, &other, 1, 1};
    EXPECT_EQ(
        o->Invoke(0x6003000B, IID_NULL, 0, DISPATCH_METHOD, &namedCall, &ignored, nullptr, nullptr),
        DISP_E_NONAMEDARGS);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(o->Invoke(0x68030007, IID_IDispatch, 0, DISPATCH_PROPERTYGET, &none, &ignored,
                        nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);

    Var back;
    ASSERT_EQ(get(o.p, 0x68030007, back), S_OK);
    EXPECT_EQ(textOf(V_BSTR(&back)), L"KOSTEN");
    Var backIsbid;
    ASSERT_EQ(get(o.p, 0x68030003, backIsbid), S_OK);
    EXPECT_EQ(V_I4(&backIsbid), 42);
}

TEST_F(ComServerTest, ByReferenceArgumentsComeBackAndOmittedOnesStayOut) {
    Ptr<IDispatch> o;
    create(o);
    // A variable passed by reference, directly and inside a variant (as
    // scripts pass theirs); AdrList_Refresh leaves both as they were.
    BSTR path = SysAllocString(L"C:\\Daten\\Adr.kv3db");
    Var byRef;
    V_VT(&byRef) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&byRef) = &path;
    Var inner(L"1,2,3");
    Var viaVariant;
    V_VT(&viaVariant) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&viaVariant) = &inner;
    EXPECT_EQ(call(o.p, 0x6003000A, {&byRef, &viaVariant}, nullptr), S_OK);
    EXPECT_EQ(textOf(path), L"C:\\Daten\\Adr.kv3db");
    EXPECT_EQ(textOf(V_BSTR(&inner)), L"1,2,3");
    SysFreeString(path);
    V_VT(&byRef) = VT_EMPTY;

    // AdrList_Show with every argument left out, and with the id by value.
    Var shown;
    EXPECT_EQ(call(o.p, 0x6003000B, {}, &shown), S_OK);
    EXPECT_EQ(V_VT(&shown), VT_I4);
    Var id(L"7");
    EXPECT_EQ(call(o.p, 0x6003000B, {&id}, &shown), S_OK);
    EXPECT_EQ(textOf(V_BSTR(&id)), L"7");
}

// A sink for __clsAdrList that counts its events.
class Sink final : public IDispatch {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID___clsAdrList) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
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
        ++events;
        return S_OK;
    }
    ULONG refs = 1;
    int events = 0;
};

// Only IUnknown: no sink for events.
class NotASink final : public IUnknown {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

TEST_F(ComServerTest, TheConnectionPointTakesSinksOfTheEventInterfaceOnly) {
    Ptr<IDispatch> o;
    create(o);
    Ptr<IConnectionPointContainer> container;
    ASSERT_EQ(o->QueryInterface(IID_IConnectionPointContainer, container.out()), S_OK);
    Ptr<IConnectionPoint> wrong;
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &wrong.p), CONNECT_E_NOCONNECTION);
    Ptr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID___clsAdrList, &point.p), S_OK);
    IID iid{};
    ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, DIID___clsAdrList));

    Sink sink;
    DWORD first = 0, second = 0;
    ASSERT_EQ(point->Advise(&sink, &first), S_OK);
    ASSERT_EQ(point->Advise(&sink, &second), S_OK);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    NotASink stranger;
    DWORD none = 0;
    EXPECT_EQ(point->Advise(&stranger, &none), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(point->Unadvise(first), S_OK);
    EXPECT_EQ(point->Unadvise(first), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(second), S_OK);

    Ptr<IProvideClassInfo2> classInfo;
    ASSERT_EQ(o->QueryInterface(IID_IProvideClassInfo2, classInfo.out()), S_OK);
    GUID events{};
    ASSERT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
    EXPECT_TRUE(IsEqualIID(events, DIID___clsAdrList));
    Ptr<ITypeInfo> coclass;
    ASSERT_EQ(classInfo->GetClassInfo(&coclass.p), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualCLSID(attr->guid, CLSID_clsAdrList));
    coclass->ReleaseTypeAttr(attr);
    Ptr<ISupportErrorInfo> errors;
    ASSERT_EQ(o->QueryInterface(IID_ISupportErrorInfo, errors.out()), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID__clsAdrList), S_OK);
}

TEST_F(ComServerTest, EarlyBoundCallsGoThroughTheVtable) {
    Ptr<IDispatch> o;
    create(o);
    Ptr<_clsAdrList> adr;
    ASSERT_EQ(o->QueryInterface(IID__clsAdrList, adr.out()), S_OK);
    BSTR module = SysAllocString(L"KALK");
    ASSERT_EQ(adr->put_ModulKennung(module), S_OK);
    SysFreeString(module);
    BSTR back = nullptr;
    ASSERT_EQ(adr->get_ModulKennung(&back), S_OK);
    EXPECT_EQ(textOf(back), L"KALK");
    SysFreeString(back);
    ASSERT_EQ(adr->put_PostID(0), S_OK);
    ASSERT_EQ(adr->AdrList_CloseAll(), S_OK);
    LONG postId = 0;
    ASSERT_EQ(adr->get_PostID(&postId), S_OK);
    EXPECT_EQ(postId, 9999);
    // The late-bound view of the same object sees the same state.
    Var viaDispatch;
    ASSERT_EQ(get(o.p, 0x68030007, viaDispatch), S_OK);
    EXPECT_EQ(textOf(V_BSTR(&viaDispatch)), L"KALK");
}

TEST_F(ComServerTest, TheServerEndsAfterTheLastObject) {
    ASSERT_TRUE(serverProcessesBecome(0));
    {
        Ptr<IDispatch> first, second;
        create(first);
        create(second);
        EXPECT_EQ(serverProcesses(), 1);  // one server for every object
        first.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(serverProcesses(), 1);
        Var alive;
        EXPECT_EQ(get(second.p, 0x68030007, alive), S_OK);
    }
    EXPECT_TRUE(serverProcessesBecome(0));
}

TEST_F(ComServerTest, ALockOnTheClassObjectKeepsTheServer) {
    // (Asked all the same, it answers E_NOTIMPL, and the server it started
    // for no object would wait for its idle time.)
    if (underWine()) GTEST_SKIP() << "Wine's proxy of a class object does not carry LockServer";
    Ptr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_clsAdrList, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               factory.out()),
              S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    Ptr<IDispatch> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.out()), S_OK);
    object.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(serverProcesses(), 1);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory.reset();
    EXPECT_TRUE(serverProcessesBecome(0));
}

// A client that makes an object, connects a sink to it and ends as a
// program ends (COM shut down) without releasing either. (A crashed
// client's objects go when COM's pings miss it, minutes later on Windows;
// Wine does not ping.)
ADR_CHILD_ENTRY(com_client) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
    CLSID clsid{};
    IDispatch* object = nullptr;
    if (CLSIDFromProgID(kProgId, &clsid) != S_OK ||
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                         reinterpret_cast<void**>(&object)) != S_OK)
        return 4;
    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    static Sink sink;
    DWORD cookie = 0;
    if (object->QueryInterface(IID_IConnectionPointContainer,
                               reinterpret_cast<void**>(&container)) != S_OK ||
        container->FindConnectionPoint(DIID___clsAdrList, &point) != S_OK ||
        point->Advise(&sink, &cookie) != S_OK)
        return 5;
    tellParent("made");
    CoUninitialize();
    return 0;
}

TEST_F(ComServerTest, AClientThatEndsHoldingObjectsLetsThemGo) {
    ASSERT_TRUE(serverProcessesBecome(0));
    Child client("com_client");
    ASSERT_EQ(client.readLine(), "made");
    EXPECT_EQ(client.wait(), 0);
    EXPECT_TRUE(serverProcessesBecome(0));
}

// Wine's cscript, as a script client makes and calls the object; the script
// checks each step itself and ends with its verdict.
TEST_F(ComServerTest, AScriptMakesAndCallsTheObject) {
    wchar_t system[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    TempDir dir;
    const std::filesystem::path script =
        std::filesystem::path(ADRBRIDGE_SOURCE_DIR) / "tests" / "com" / "adr_list_script_test.vbs";
    const Outcome run = runProgram(std::filesystem::path(system) / "cscript.exe",
                                   {"//nologo", pathArg(script)}, {}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("FAILED"), std::string::npos) << run.out;
    // The verdict is the last line.
    std::string out = run.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    const std::string last = out.substr(out.find_last_of('\n') + 1);
    EXPECT_EQ(last, "17 passed, 0 failed") << run.out << run.err;
}

}  // namespace
}  // namespace adr::test
