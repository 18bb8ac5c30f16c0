// Our post office (adrpost.exe) as the programs of the suite meet it through
// the adapter, and the relay of a show through it: the client's call, the
// address list's answer, TakeData to the client.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "com/com_test_support.h"
#include "com/win32_com_post_office.h"
#include "com/win32_post_args.h"
#include "support/child.h"
#include "text/convert.h"

#include <windows.h>

#include <ocidl.h>
#include <olectl.h>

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
    explicit TakeDataSink(IDispatch* object) : object_(object) {}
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
        return S_OK;
    }
    std::vector<LONG> areas;
    std::wstring moduleInHandler;

  private:
    IDispatch* object_;
    ULONG refs_ = 1;
};

TEST_F(PostOfficeTest, AShowReachesTheRunningListAndItsPickComesBackAsTakeData) {
    // This test plays the address list, running and registered.
    ComPostOffice list(com::kOwnPostProgId);
    list.registerKey(u"ADRCENTER");
    std::vector<Message> atList;
    list.setReceiver([&](Message& m) { atList.push_back(m); });

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(L"kv_AdrBridge.clsAdrList", &clsid), S_OK);
    Ptr<IDispatch> object;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object.out()),
              S_OK);
    TakeDataSink sink(object.p);
    Ptr<IConnectionPointContainer> container;
    ASSERT_EQ(object->QueryInterface(IID_IConnectionPointContainer, container.out()), S_OK);
    Ptr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID___clsAdrList, &point.p), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);

    VARIANT module;
    VariantInit(&module);
    V_VT(&module) = VT_BSTR;
    V_BSTR(&module) = SysAllocString(L"KOSTEN");
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&module, &named, 1, 1};
    ASSERT_EQ(object->Invoke(0x68030007, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr,
                             nullptr),
              S_OK);
    VariantClear(&module);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT shown;
    VariantInit(&shown);
    ASSERT_EQ(
        object->Invoke(0x6003000B, IID_NULL, 0, DISPATCH_METHOD, &none, &shown, nullptr, nullptr),
        S_OK);

    // The list is running: it is asked, then gets the show with the
    // object's key and its start parameters.
    const auto startShow = [&]() -> const Message* {
        for (const Message& m : atList)
            if (m.keyword() == u"STARTSHOW") return &m;
        return nullptr;
    };
    ASSERT_TRUE(pumpUntil([&] { return startShow() != nullptr; }));
    const Message show = *startShow();
    EXPECT_EQ(show.target, u"ADRCENTER");
    EXPECT_EQ(show.arg4, 21);
    EXPECT_EQ(show.sender.substr(0, 7), u"KOSTEN[");
    EXPECT_EQ(show.parameter.substr(0, show.sender.size() + 1), u"\"" + show.sender);

    // The user picks two addresses: the list posts them to the object.
    Message pick;
    pick.sender = u"ADRCENTER";
    pick.target = u"kv_AddrBridge";
    pick.parameter = show.sender;
    pick.idList = u"4,7";
    pick.value = Variant(Text());
    list.PostSend(pick);
    ASSERT_TRUE(pumpUntil([&] { return !sink.areas.empty(); }));
    EXPECT_EQ(sink.areas, std::vector<LONG>{2});
    EXPECT_EQ(sink.moduleInHandler, L"KOSTEN");

    // A pick for another object's key is not this object's.
    pick.parameter = u"KALK[00000000";
    list.PostSend(pick);
    pumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(sink.areas.size(), 1u);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

}  // namespace
}  // namespace adr::test
