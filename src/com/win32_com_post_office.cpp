/*
 * Makes the post office object from its ProgID and drives it through IDispatch by member names, so
 * any post office with PostSend and a PostReceive event can be used. The constructor looks up
 * PostSend's id and, through the class type information, the default source interface and
 * PostReceive's id, then connects a Sink to that connection point. Each event but "IF_RUNNING" is
 * queued in the sink, and the sink is queued in waitingSinks with an extra reference. A zero-delay
 * thread timer then runs deliverWaiting from the message loop, which drains each sink and drops
 * that reference. Destroying Impl clears the receiver first, so messages still queued are dropped.
 */
#include "com/win32_com_post_office.h"

#include <atomic>
#include <deque>
#include <vector>

#include "com/win32_com_check.h"
#include "com/win32_com_ref.h"
#include "com/win32_dispatch_args.h"
#include "com/win32_post_args.h"
#include "text/convert.h"
#include "text/error.h"

#include <windows.h>

#include <ocidl.h>
#include <oleauto.h>

namespace adr::com {

namespace {

// Copies each code unit of the text into a wide string for the COM calls.
std::wstring wide(TextView t) {
    return std::wstring(t.begin(), t.end());
}

// Throws Error through check when the object has no member of that name, so a post office without
// PostSend fails in the constructor.
DISPID idOf(IDispatch* d, const wchar_t* name) {
    LPOLESTR n = const_cast<LPOLESTR>(name);
    DISPID id = DISPID_UNKNOWN;
    check(d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id), "GetIDsOfNames");
    return id;
}

// The default source interface of the object's class and the id of its
// PostReceive (DISPID_UNKNOWN where the class does not tell).
void eventsOf(IDispatch* office, IID& events, DISPID& receive) {
    // Stays DISPID_UNKNOWN when the event interface has no PostReceive; Sink::Invoke then takes
    // every event id as a message.
    receive = DISPID_UNKNOWN;
    ComRef<IProvideClassInfo> info;
    check(office->QueryInterface(IID_IProvideClassInfo, info.out()), "IProvideClassInfo");
    ComRef<ITypeInfo> coclass;
    check(info.p->GetClassInfo(&coclass.p), "GetClassInfo");
    TYPEATTR* attr = nullptr;
    check(coclass.p->GetTypeAttr(&attr), "GetTypeAttr");
    // The count is copied out because attr is invalid after ReleaseTypeAttr.
    const UINT count = attr->cImplTypes;
    coclass.p->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < count; ++i) {
        INT flags = 0;
        // An implemented type whose flags cannot be read is skipped rather than fatal.
        if (FAILED(coclass.p->GetImplTypeFlags(i, &flags))) continue;
        // Only the entry that is both default and source qualifies; the default dual interface has
        // FDEFAULT alone and fails this test.
        if ((flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) !=
            (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE))
            continue;
        HREFTYPE ref = 0;
        ComRef<ITypeInfo> source;
        check(coclass.p->GetRefTypeOfImplType(i, &ref), "GetRefTypeOfImplType");
        check(coclass.p->GetRefTypeInfo(ref, &source.p), "GetRefTypeInfo");
        check(source.p->GetTypeAttr(&attr), "GetTypeAttr");
        events = attr->guid;
        source.p->ReleaseTypeAttr(attr);
        LPOLESTR name = const_cast<LPOLESTR>(L"PostReceive");
        MEMBERID id = DISPID_UNKNOWN;
        if (SUCCEEDED(source.p->GetIDsOfNames(&name, 1, &id))) receive = id;
        return;
    }
    // Reached when no implemented type is the default source.
    throw Error(err::kInvalidProcedureCall, u"the post office has no events", u"kv_Post");
}

class Sink;

// The sinks with messages waiting, each held until its messages are done.
std::vector<Sink*>& waitingSinks() {
    static std::vector<Sink*> sinks;
    return sinks;
}
// Non-zero only while a timer is pending, so messages queued in one round share a single
// deliverWaiting call.
UINT_PTR deliveryTimer = 0;
void CALLBACK deliverWaiting(HWND, UINT, UINT_PTR, DWORD);

// The sink of PostReceive. A message waits for the thread's loop, so the
// post office's call returns at once: a receiver that raises an event to a
// slow client holds up no other receiver. Each sink takes its messages in
// order, one after the other. "IF_RUNNING" is answered at once: its answer
// goes back in the call.
class Sink final : public IDispatch {
  public:
    Sink(const IID& events, DISPID receive) : events_(events), receive_(receive) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != events_) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT* argErr) override {
        // Other events of a foreign post office are not ours.
        if (receive_ != DISPID_UNKNOWN && id != receive_) return S_OK;
        try {
            Message m = readPostArgs(params, 14);
            // The answer is written back into the event's by-reference argument before the call
            // returns, so it is delivered here and not queued.
            if (m.keyword() == post::kIfRunning) {
                deliver(m);
                writePostAnswer(params, 14, m.answer);
            } else {
                wait(std::move(m));
            }
            return S_OK;
        } catch (const DispatchFault& f) {
            if (argErr && f.argErr) *argErr = *f.argErr;
            return f.hr;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    // Hands the waiting messages to the receiver, unless a message of this
    // sink is being handled already (that handling goes on with them).
    void drain() {
        // Guards re-entry: if the receiver pumps messages and deliverWaiting reaches this sink
        // again, the nested call returns and this loop picks up the new messages.
        if (draining_) return;
        draining_ = true;
        while (!inbox_.empty()) {
            Message m = std::move(inbox_.front());
            inbox_.pop_front();
            deliver(m);
        }
        draining_ = false;
    }

    PostOffice::Receiver receiver_;

  private:
    void deliver(Message& m) {
        // The receiver may end the post office: it runs on a copy.
        const PostOffice::Receiver receiver = receiver_;
        // An empty receiver, never set or cleared by Impl's destructor, drops the message.
        if (!receiver) return;
        try {
            receiver(m);
        } catch (...) {
            // The post office takes no result from its receivers.
        }
    }
    // Each message adds one reference and one entry in waitingSinks. With three messages the sink
    // appears three times: the first drain delivers all of them, the later two find the inbox
    // empty, and each Release balances one AddRef.
    void wait(Message m) {
        inbox_.push_back(std::move(m));
        AddRef();
        waitingSinks().push_back(this);
        // With no window, the timer's callback runs from this thread's message loop, and the
        // returned id is what KillTimer gets.
        if (!deliveryTimer) deliveryTimer = SetTimer(nullptr, 0, 0, deliverWaiting);
    }

    std::atomic<ULONG> refs_{1};
    const IID events_;
    const DISPID receive_;
    std::deque<Message> inbox_;
    bool draining_ = false;
};

// The timer is killed first, so it fires once per round. The list is swapped out before walking
// it, so sinks queued during delivery go to a fresh list and start a new timer.
void CALLBACK deliverWaiting(HWND, UINT, UINT_PTR, DWORD) {
    KillTimer(nullptr, deliveryTimer);
    deliveryTimer = 0;
    std::vector<Sink*> now;
    now.swap(waitingSinks());
    for (Sink* s : now) {
        s->drain();
        // Once the post office is gone, this may be the sink's last reference and delete it.
        s->Release();
    }
}

}  // namespace

// The sink keeps the reference from new; the connection point takes its own in Advise.
struct ComPostOffice::Impl {
    ComRef<IDispatch> office;
    ComRef<IConnectionPoint> point;
    Sink* sink = nullptr;
    DWORD cookie = 0;
    DISPID send = DISPID_UNKNOWN;
    Text progId;

    // The receiver is cleared before Unadvise, so queued messages reach nothing. The sink survives
    // through its waiting references until the timer has run.
    ~Impl() {
        if (sink) {
            sink->receiver_ = {};
            if (cookie && point.p) point.p->Unadvise(cookie);
            sink->Release();
        }
    }
};

// If a step throws, impl_ is already built and its destructor releases what exists. When Advise
// fails the cookie stays 0, so only the sink's reference is dropped.
ComPostOffice::ComPostOffice(TextView progId) : impl_(std::make_unique<Impl>()) {
    impl_->progId = Text(progId);
    CLSID clsid{};
    check(CLSIDFromProgID(wide(progId).c_str(), &clsid), "CLSIDFromProgID");
    check(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                           IID_IDispatch, impl_->office.out()),
          "CoCreateInstance");
    impl_->send = idOf(impl_->office.p, L"PostSend");
    IID events{};
    DISPID receive = DISPID_UNKNOWN;
    eventsOf(impl_->office.p, events, receive);
    ComRef<IConnectionPointContainer> container;
    check(impl_->office.p->QueryInterface(IID_IConnectionPointContainer, container.out()),
          "IConnectionPointContainer");
    check(container.p->FindConnectionPoint(events, &impl_->point.p), "FindConnectionPoint");
    impl_->sink = new Sink(events, receive);
    check(impl_->point.p->Advise(impl_->sink, &impl_->cookie), "Advise");
}

ComPostOffice::~ComPostOffice() = default;

void ComPostOffice::PostSend(Message& message) {
    PostArgs args(message, 15);
    EXCEPINFO info{};
    UINT argErr = 0;
    const HRESULT hr =
        impl_->office.p->Invoke(impl_->send, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                args.params(), nullptr, &info, &argErr);
    // The exception strings are freed whatever the result; SysFreeString ignores null.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    check(hr, "PostSend");
    // Reached only on success, since check throws first.
    message.answer = args.answer();
}

void ComPostOffice::setReceiver(Receiver receiver) {
    impl_->sink->receiver_ = std::move(receiver);
}

// The id is looked up on each call, so a post office without PostRegister throws here and not in
// the constructor.
void ComPostOffice::registerKey(TextView key) {
    const DISPID id = idOf(impl_->office.p, L"PostRegister");
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_BSTR;
    V_BSTR(&arg) = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(key.data()),
                                     static_cast<UINT>(key.size()));
    DISPPARAMS params{&arg, nullptr, 1, 0};
    const HRESULT hr = impl_->office.p->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                               &params, nullptr, nullptr, nullptr);
    // Frees the BSTR before check can throw.
    VariantClear(&arg);
    check(hr, "PostRegister");
}

// For example, with the variable unset and the suite's ProgID registered, the suite's ProgID is
// returned.
Text postOfficeProgId(const Environment& env) {
    if (const auto set = env.get("ADRBRIDGE_POST_PROGID"); set && !set->empty())
        return fromUtf8(*set);
    CLSID clsid{};
    // Only tests that the ProgID is registered; no object is made here.
    if (SUCCEEDED(CLSIDFromProgID(wide(kSuitePostProgId).c_str(), &clsid))) return kSuitePostProgId;
    return kOwnPostProgId;
}

PostOfficeFactory comPostOfficeFactory(const Environment& env) {
    // Captures env by reference, so env must outlive the factory.
    return [&env]() -> std::unique_ptr<PostOffice> {
        return std::make_unique<ComPostOffice>(postOfficeProgId(env));
    };
}

}  // namespace adr::com
