// Our post office (adrpost.exe) as the programs of the suite meet it through
// the adapter, and the relay of a show through it: the client's call, the
// address list's answer, TakeData to the client.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "com/com_test_support.h"
#include "com/win32_com_post_office.h"
#include "com/win32_dispatch_args.h"
#include "com/win32_event_source.h"
#include "com/win32_local_server.h"
#include "com/win32_post_args.h"
#include "platform/environment.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "text/convert.h"
#include "text/error.h"

#include <windows.h>

#include <ocidl.h>
#include <olectl.h>

#include "AdrBridgePost.h"
#include "kv_AdrBridge.h"

namespace adr::test {
namespace {

using com::ComPostOffice;
using com::Message;

struct Apartment {
    Apartment() { EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    ~Apartment() { CoUninitialize(); }
};

// A program registered for a key in the post office, until its input ends;
// it answers while it runs.
ADR_CHILD_ENTRY(registered_program) {
    Apartment apartment;
    ComPostOffice office(com::kOwnPostProgId);
    office.registerKey(fromUtf8(args.at(0)));
    const DWORD self = GetCurrentThreadId();
    std::thread release([self] {
        awaitRelease();
        PostThreadMessageW(self, WM_QUIT, 0, 0);
    });
    tellParent("ready");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    release.join();
    return 0;
}

class PostOfficeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(runServer("adrpost", "/RegServer"), 0);
        ASSERT_EQ(runServer("kv_AdrBridge", "/RegServer"), 0);
    }
    Apartment apartment_;
};

Message ifRunning(const char16_t* target) {
    Message m;
    m.sender = u"ADRBRIDGE";
    m.arg4 = 21;
    m.target = target;
    m.value = Variant(Text(u"IF_RUNNING"));
    return m;
}

TEST_F(PostOfficeTest, EveryObjectReceivesEveryMessageAsSent) {
    ComPostOffice a(com::kOwnPostProgId), b(com::kOwnPostProgId);
    std::vector<Message> atA, atB;
    a.setReceiver([&](Message& m) { atA.push_back(m); });
    b.setReceiver([&](Message& m) { atB.push_back(m); });

    Message sent;
    sent.sender = u"ADRCENTER";
    sent.postId = 17;
    sent.arg4 = 21;
    sent.target = u"kv_AddrBridge";
    sent.parameter = u"KOSTEN[10301515";
    sent.idList = std::u16string(u"4,7,\xD800") + u"Grüße";
    sent.value = Variant(Text(u"STARTSHOW"));
    a.PostSend(sent);
    Message bare;  // the value left out
    bare.target = u"ALLG";
    b.PostSend(bare);
    ASSERT_TRUE(pumpUntil([&] { return atA.size() == 2 && atB.size() == 2; }));
    for (const auto* seen : {&atA, &atB}) {
        const Message& m = (*seen)[0];
        EXPECT_EQ(m.sender, sent.sender);
        EXPECT_EQ(m.postId, 17);
        EXPECT_EQ(m.arg4, 21);
        EXPECT_EQ(m.target, sent.target);
        EXPECT_EQ(m.parameter, sent.parameter);
        EXPECT_EQ(m.idList, sent.idList);
        ASSERT_TRUE(m.value.has_value());
        EXPECT_EQ(m.keyword(), u"STARTSHOW");
        EXPECT_EQ((*seen)[1].target, u"ALLG");
        EXPECT_FALSE((*seen)[1].value.has_value());
    }
}

TEST_F(PostOfficeTest, IfRunningIsTrueWhileTheRegisteredProgramRuns) {
    ComPostOffice asker(com::kOwnPostProgId);
    Message nobody = ifRunning(u"ADRCENTER");
    asker.PostSend(nobody);
    EXPECT_FALSE(nobody.answer);

    Child list("registered_program", {"ADRCENTER"});
    ASSERT_EQ(list.readLine(), "ready");
    Message asked = ifRunning(u"adrcenter");
    asker.PostSend(asked);
    EXPECT_TRUE(asked.answer);
    Message other = ifRunning(u"OTHER");
    asker.PostSend(other);
    EXPECT_FALSE(other.answer);

    // Killed, it no longer answers, and the question does not hang.
    list.kill();
    list.wait();
    Message afterDeath = ifRunning(u"ADRCENTER");
    asker.PostSend(afterDeath);
    EXPECT_FALSE(afterDeath.answer);
}

// The client's sink: records TakeData and calls back into its object from
// the handler, as a client reading its object's state does.
class TakeDataSink final : public IDispatch {
  public:
    explicit TakeDataSink(IDispatch* object, std::function<void()> inHandler = {})
        : object_(object), inHandler_(std::move(inHandler)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID___clsAdrList) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        if (id != 1 || params->cArgs != 1) return DISP_E_MEMBERNOTFOUND;
        const VARIANT& a = params->rgvarg[0];
        areas.push_back(V_VT(&a) == (VT_BYREF | VT_I4) ? *V_I4REF(&a) : -1);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT module;
        VariantInit(&module);
        if (SUCCEEDED(object_->Invoke(0x68030007, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &module,
                                      nullptr, nullptr)) &&
            V_VT(&module) == VT_BSTR)
            moduleInHandler = std::wstring(V_BSTR(&module), SysStringLen(V_BSTR(&module)));
        VariantClear(&module);
        if (inHandler_) inHandler_();
        return S_OK;
    }
    std::vector<LONG> areas;
    std::wstring moduleInHandler;

  private:
    IDispatch* object_;
    std::function<void()> inHandler_;
    ULONG refs_ = 1;
};

// A client of its own: an object of kv_AdrBridge with a sink connected,
// its module put (the key of each object begins with it).
struct Client {
    explicit Client(const wchar_t* module = L"KOSTEN", std::function<void()> inHandler = {}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(L"kv_AdrBridge.clsAdrList", &clsid), S_OK);
        EXPECT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object.out()),
            S_OK);
        sink = std::make_unique<TakeDataSink>(object.p, std::move(inHandler));
        Ptr<IConnectionPointContainer> container;
        EXPECT_EQ(object->QueryInterface(IID_IConnectionPointContainer, container.out()), S_OK);
        EXPECT_EQ(container->FindConnectionPoint(DIID___clsAdrList, &point.p), S_OK);
        EXPECT_EQ(point->Advise(sink.get(), &cookie), S_OK);
        put(0x68030007, module);
    }
    ~Client() {
        if (point.p) point->Unadvise(cookie);
    }
    HRESULT put(DISPID id, const wchar_t* text) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(text);
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS put{&v, &named, 1, 1};
        const HRESULT hr =
            object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr);
        VariantClear(&v);
        return hr;
    }
    HRESULT show() {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT shown;
        VariantInit(&shown);
        return object->Invoke(0x6003000B, IID_NULL, 0, DISPATCH_METHOD, &none, &shown, nullptr,
                              nullptr);
    }

    Ptr<IDispatch> object;
    std::unique_ptr<TakeDataSink> sink;
    Ptr<IConnectionPoint> point;
    DWORD cookie = 0;
};

// This test plays the address list, running and registered.
struct RunningList {
    RunningList() : office(com::kOwnPostProgId) {
        office.registerKey(u"ADRCENTER");
        office.setReceiver([this](Message& m) { seen.push_back(m); });
    }
    // The last show the list was sent.
    std::optional<Message> lastShow() const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->keyword() == u"STARTSHOW") return *it;
        return std::nullopt;
    }
    // The user picks addresses: the list posts them to the object of the key.
    void pick(const Text& key, const Text& ids) {
        Message m;
        m.sender = u"ADRCENTER";
        m.target = u"kv_AddrBridge";
        m.parameter = key;
        m.idList = ids;
        m.value = Variant(Text());
        office.PostSend(m);
    }

    ComPostOffice office;
    std::vector<Message> seen;
};

TEST_F(PostOfficeTest, AShowReachesTheRunningListAndItsPickComesBackAsTakeData) {
    RunningList list;
    Client client;
    ASSERT_EQ(client.show(), S_OK);
    // The list is running: it is asked, then gets the show with the
    // object's key and its start parameters.
    ASSERT_TRUE(pumpUntil([&] { return list.lastShow().has_value(); }));
    const Message show = *list.lastShow();
    EXPECT_EQ(show.target, u"ADRCENTER");
    EXPECT_EQ(show.arg4, 21);
    EXPECT_EQ(show.sender.substr(0, 7), u"KOSTEN[");
    EXPECT_EQ(show.parameter.substr(0, show.sender.size() + 1), u"\"" + show.sender);

    list.pick(show.sender, u"4,7");
    ASSERT_TRUE(pumpUntil([&] { return !client.sink->areas.empty(); }));
    EXPECT_EQ(client.sink->areas, std::vector<LONG>{2});
    EXPECT_EQ(client.sink->moduleInHandler, L"KOSTEN");

    // A pick for another object's key is not this object's.
    list.pick(u"KALK[00000000", u"4,7");
    pumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(client.sink->areas.size(), 1u);
}

// Another client, in a process of its own: once released, it puts and reads
// a property of an object of its own and says whether that worked.
ADR_CHILD_ENTRY(second_client) {
    Apartment apartment;
    Client client(L"KALK");
    tellParent("made");
    awaitRelease();
    tellParent(client.put(0x68030002, L"frei") == S_OK ? "served" : "refused");
    return 0;
}

TEST_F(PostOfficeTest, ASinkThatTakesItsTimeDelaysNoOtherClient) {
    RunningList list;
    Child other("second_client");
    ASSERT_EQ(other.readLine(), "made");
    // The handler holds the server's TakeData call until the other client
    // was served: a server that waits without serving would never end it.
    std::optional<std::string> otherSaid;
    Client client(L"KOSTEN", [&] {
        other.closeInput();
        otherSaid = other.readLine();
    });
    ASSERT_EQ(client.show(), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return list.lastShow().has_value(); }));
    list.pick(list.lastShow()->sender, u"4");
    ASSERT_TRUE(pumpUntil([&] { return !client.sink->areas.empty(); }));
    EXPECT_EQ(otherSaid, "served");
    EXPECT_EQ(other.wait(), 0);
}

// Sets the default value of a key below HKEY_CLASSES_ROOT.
void setClassesValue(const std::wstring& key, const std::wstring& value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
}

// Removes the keys below HKEY_CLASSES_ROOT at the end of a test.
struct ClassesKeys {
    std::vector<std::wstring> keys;
    ~ClassesKeys() {
        for (const std::wstring& k : keys) {
            RegDeleteTreeW(HKEY_CLASSES_ROOT, k.c_str());
            RegDeleteKeyW(HKEY_CLASSES_ROOT, k.c_str());
        }
    }
};

// The suite's post office registered, but its program missing: making it is
// an error with COM's HRESULT, and a show goes on without it.
TEST_F(PostOfficeTest, ASuitePostOfficeThatDoesNotStartIsAnErrorAndNoCrash) {
    const std::wstring clsid = L"{5B0D3C55-0000-4A00-8000-00000000C0DE}";
    ClassesKeys keys{{L"zu_Rerozez.kv_Post", L"CLSID\\" + clsid}};
    setClassesValue(L"zu_Rerozez.kv_Post\\CLSID", clsid);
    setClassesValue(L"CLSID\\" + clsid + L"\\LocalServer32", L"W:\\no-such-program.exe");

    ProcessEnvironment env;
    EXPECT_EQ(com::postOfficeProgId(env), com::kSuitePostProgId);
    try {
        ComPostOffice office(com::kSuitePostProgId);
        ADD_FAILURE() << "a post office that cannot start was made";
    } catch (const Error& e) {
        EXPECT_NE(e.description().find(u"CoCreateInstance"), Text::npos) << toUtf8(e.description());
        EXPECT_NE(e.description().find(u"HRESULT 0x8"), Text::npos) << toUtf8(e.description());
    }

    // The server, which takes the suite's post office now, shows nothing
    // and stays whole.
    Client client;
    EXPECT_EQ(client.show(), S_OK);
    EXPECT_EQ(client.put(0x68030002, L"danach"), S_OK);
}

// A post office of another make, as the suite's kv_Post is to ours: its own
// class, PostSend under another dispatch id, no PostRegister, and it says
// every program runs. It writes each message's keyword, sender and target to
// the file it is given, one line each.
class ForeignPost final : public IDispatch,
                          public IConnectionPointContainer,
                          public IProvideClassInfo {
  public:
    ForeignPost(com::ServerHold& hold, ITypeInfo* classInfo, std::string log)
        : hold_(hold),
          classInfo_(classInfo),
          log_(std::move(log)),
          events_(*static_cast<IDispatch*>(this), DIID___kv_Post, 10) {
        hold_.hold();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch)
            *out = static_cast<IDispatch*>(this);
        else if (iid == IID_IConnectionPointContainer)
            *out = static_cast<IConnectionPointContainer*>(this);
        else if (iid == IID_IProvideClassInfo)
            *out = static_cast<IProvideClassInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            com::ServerHold& hold = hold_;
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
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (count != 1 || _wcsicmp(names[0], L"PostSend") != 0) return DISP_E_UNKNOWNNAME;
        ids[0] = kPostSend;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        if (id != kPostSend) return DISP_E_MEMBERNOTFOUND;
        try {
            const Message m = com::readPostArgs(params, 15);
            std::ofstream(log_, std::ios::app) << toUtf8(m.keyword()) << " " << toUtf8(m.sender)
                                               << " " << toUtf8(m.target) << "\n";
            com::writePostAnswer(params, 15, true);
            return S_OK;
        } catch (const com::DispatchFault& f) {
            return f.hr;
        }
    }
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        *out = nullptr;
        if (iid != DIID___kv_Post) return CONNECT_E_NOCONNECTION;
        *out = events_.point();
        (*out)->AddRef();
        return S_OK;
    }
    // The class information of the suite's kind: a class whose default
    // source has PostReceive.
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** out) override {
        classInfo_->AddRef();
        *out = classInfo_;
        return S_OK;
    }

  private:
    static constexpr DISPID kPostSend = 0x60030003;
    com::ServerHold& hold_;
    ITypeInfo* classInfo_;
    std::string log_;
    com::EventSource events_;
    ULONG refs_ = 1;
};

const GUID kForeignClass = {
    0x5b0d3c55, 0x0000, 0x4a00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc1, 0x1e}};
constexpr wchar_t kForeignKey[] = L"CLSID\\{5B0D3C55-0000-4A00-8000-00000000C11E}";

// The foreign post office's server, as COM starts it (args: the log file).
ADR_CHILD_ENTRY(foreign_post_office) {
    com::ComApartment apartment;
    ITypeLib* library = nullptr;
    ITypeInfo* classInfo = nullptr;
    if (FAILED(LoadRegTypeLib(LIBID_AdrBridgePost, 1, 0, LOCALE_NEUTRAL, &library)) ||
        FAILED(library->GetTypeInfoOfGuid(CLSID_kv_Post, &classInfo)))
        return 3;
    library->Release();
    const std::string log = args.at(0);
    com::runLocalServer(
        kForeignClass,
        [&](com::ServerHold& hold, const GUID& iid, void** out) -> long {
            auto* post = new ForeignPost(hold, classInfo, log);
            const HRESULT hr = post->QueryInterface(iid, out);
            post->Release();
            return hr;
        },
        std::chrono::seconds(30));
    classInfo->Release();
    return 0;
}

TEST_F(PostOfficeTest, TheSuitesPostOfficeIsDrivenByItsMembersNames) {
    TempDir dir;
    const std::filesystem::path log = dir / "foreign.log";
    ClassesKeys keys{{L"zu_Rerozez.kv_Post", kForeignKey}};
    setClassesValue(L"zu_Rerozez.kv_Post\\CLSID", L"{5B0D3C55-0000-4A00-8000-00000000C11E}");
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    setClassesValue(std::wstring(kForeignKey) + L"\\LocalServer32",
                    L"\"" + std::wstring(self) + L"\" --adr-child foreign_post_office \"" +
                        log.wstring() + L"\"");

    // The server takes the suite's post office, which says the list runs:
    // the show goes to it as a message.
    Client client;
    ASSERT_EQ(client.show(), S_OK);
    std::string lines;
    ASSERT_TRUE(pumpUntil([&] {
        std::ifstream in(log);
        lines.assign(std::istreambuf_iterator<char>(in), {});
        return lines.find("STARTSHOW") != std::string::npos;
    })) << lines;
    EXPECT_EQ(lines.find("IF_RUNNING ADRBRIDGE ADRCENTER\n"), 0u) << lines;
    EXPECT_NE(lines.find("\nSTARTSHOW KOSTEN["), std::string::npos) << lines;
}

}  // namespace
}  // namespace adr::test
