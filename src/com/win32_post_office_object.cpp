/*
 * Runs a COM automation object in which every instance of the process hears every message posted
 * through any instance. PostSend copies its fifteen by-reference arguments into a Message. The
 * keyword IF_RUNNING is answered at once by raising PostReceive on the objects registered under
 * the target key. Any other message joins the queue of the process-wide PostHub and is delivered
 * from a zero-delay Windows timer after PostSend has returned. The hub holds raw pointers that
 * objects add in their constructor and remove in their destructor. Delivery holds a reference on
 * each object while its sinks are called.
 */
#include "com/win32_post_office_object.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <vector>

#include "com/win32_com_ref.h"
#include "com/win32_dispatch_args.h"
#include "com/win32_post_args.h"
#include "runtime/post_office.h"
#include "server/version.h"
#include "text/strings.h"

// After our headers: <windows.h> renames PostMessage and others by macro.
#include "com/win32_automation_object.h"

#include "AdrBridgePost.h"

namespace adr::com {

namespace {

// registerPostOffice and unregisterPostOffice both use this one record, so the entries written are
// the ones removed.
const ServerRegistration kRegistration{L"AdrBridge.kv_Post", &CLSID_kv_Post, &LIBID_AdrBridgePost,
                                       1, 0};

// A null BSTR gives the empty text. The length comes from SysStringLen, so characters after an
// embedded null are kept.
Text textOf(BSTR b) {
    return b ? Text(reinterpret_cast<const char16_t*>(b), SysStringLen(b)) : Text();
}

// These HRESULTs mean the sink's connection or process is gone. receive drops such a sink so that
// later deliveries skip it; any other failure keeps the sink.
bool unreachable(HRESULT hr) {
    return hr == RPC_E_DISCONNECTED || hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) ||
           hr == CO_E_OBJNOTCONNECTED || hr == RPC_E_SERVER_DIED || hr == RPC_E_SERVER_DIED_DNE;
}

class PostObject;

// Every post-office object of the process, the keys they answer for, and
// the messages waiting for delivery.
class PostHub {
  public:
    void add(PostObject* o) { objects_.push_back(o); }
    // The object also loses every key it registered, so neither delivery nor askRunning can reach
    // a destroyed object.
    void remove(PostObject* o) {
        objects_.erase(std::remove(objects_.begin(), objects_.end(), o), objects_.end());
        for (auto it = keys_.begin(); it != keys_.end();)
            it = it->second == o ? keys_.erase(it) : std::next(it);
    }
    // Keys are stored upper-cased, so registration and lookup ignore case. Registering the same
    // key twice adds two entries, and unregisterKey removes all of them.
    void registerKey(TextView key, PostObject* o) { keys_.emplace(upper(key), o); }
    void unregisterKey(TextView key, PostObject* o) {
        const auto [from, to] = keys_.equal_range(upper(key));
        for (auto it = from; it != to;) it = it->second == o ? keys_.erase(it) : std::next(it);
    }
    bool askRunning(const Message& m);
    void queue(const Message& m);
    void deliverWaiting();

  private:
    // Not owning: each object adds and removes itself.
    std::vector<PostObject*> objects_;
    std::multimap<Text, PostObject*> keys_;
    std::deque<Message> waiting_;
    // 0 when no delivery timer is pending.
    UINT_PTR timer_ = 0;
    // True while deliverWaiting runs. It keeps a re-entered delivery from starting a second pass
    // over the queue.
    bool delivering_ = false;
};

// Created on first use and shared by every post-office object of the process.
PostHub& hub() {
    static PostHub h;
    return h;
}

class PostObject final : public AutomationObject<_kv_Post> {
  public:
    explicit PostObject(const PostOfficeContext& context)
        : AutomationObject(AutomationClass{IID__kv_Post, DIID___kv_Post, context.interfaceInfo,
                                           context.classInfo, context.maxSinks},
                           context.hold) {
        // Joins the hub at construction so the object takes part in every delivery from then on.
        hub().add(this);
    }
    ~PostObject() override { hub().remove(this); }

    // Raises PostReceive on each sink; true when one was reached. The
    // answer a sink writes back is its own: reaching it is the answer.
    bool receive(const Message& m) {
        bool reached = false;
        for (IDispatch* d : events().sinks()) {
            // Each sink gets fresh arguments, because PostReceive passes them by reference and one
            // sink's changes must not reach the next.
            PostArgs args(m, 14);
            const HRESULT hr = d->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                         args.params(), nullptr, nullptr, nullptr);
            if (SUCCEEDED(hr)) reached = true;
            if (unreachable(hr)) events().drop(d);
            // Each pointer from sinks() is released after its own call, whether or not the call
            // succeeded.
            d->Release();
        }
        return reached;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override {
        // IDispatch requires IID_NULL here. DispInvoke then unpacks the arguments through the type
        // information and calls the methods below.
        if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return DispInvoke(static_cast<_kv_Post*>(this), interfaceInfo(), id, flags, params, result,
                          excepInfo, argErr);
    }

    HRESULT STDMETHODCALLTYPE PostRegister(BSTR key) override {
        hub().registerKey(textOf(key), this);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostUnregister(BSTR key) override {
        hub().unregisterKey(textOf(key), this);
        return S_OK;
    }
    // Each byte of the version becomes one UTF-16 unit.
    HRESULT STDMETHODCALLTYPE get_PostVersion(BSTR* value) override {
        if (!value) return E_POINTER;
        const std::string v = programVersion();
        *value = SysAllocStringLen(nullptr, static_cast<UINT>(v.size()));
        for (size_t i = 0; i < v.size(); ++i) (*value)[i] = static_cast<unsigned char>(v[i]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostSend(LONG* arg1, BSTR* sender, LONG* postId, LONG* arg4,
                                       BSTR* target, LONG* arg6, LONG* arg7, LONG* arg8,
                                       SHORT* arg9, BSTR* parameter, BSTR* idList, VARIANT* value,
                                       LONG* arg13, VARIANT_BOOL* answer,
                                       VARIANT_BOOL* arg15) override {
        // Every argument is dereferenced below, so any null one ends the call with E_POINTER.
        if (!arg1 || !sender || !postId || !arg4 || !target || !arg6 || !arg7 || !arg8 || !arg9 ||
            !parameter || !idList || !value || !arg13 || !answer || !arg15)
            return E_POINTER;
        try {
            Message m;
            m.arg1 = *arg1;
            m.sender = textOf(*sender);
            m.postId = *postId;
            m.arg4 = *arg4;
            m.target = textOf(*target);
            m.arg6 = *arg6;
            m.arg7 = *arg7;
            m.arg8 = *arg8;
            m.arg9 = *arg9;
            m.parameter = textOf(*parameter);
            m.idList = textOf(*idList);
            // An omitted optional argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND; m.value
            // then keeps its default.
            if (!(V_VT(value) == VT_ERROR && V_ERROR(value) == DISP_E_PARAMNOTFOUND))
                m.value = fromVariant(*value);
            m.arg13 = *arg13;
            // Any non-zero VARIANT_BOOL counts as true, not only VARIANT_TRUE (-1).
            m.arg15 = *arg15 != VARIANT_FALSE;
            // Only IF_RUNNING writes *answer, and it does so before PostSend returns. Every other
            // message leaves answer untouched and is delivered later.
            if (m.keyword() == post::kIfRunning) {
                *answer = hub().askRunning(m) ? VARIANT_TRUE : VARIANT_FALSE;
            } else {
                hub().queue(m);
            }
            return S_OK;
        } catch (const DispatchFault& f) {
            return f.hr;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }
};

// The objects are copied and AddRef'd first, because a sink call can let the message loop run, and
// an object could then be released or the key map changed. After the first object that reaches a
// sink, the rest are only released. For example, with three objects under "APP", if the second is
// reached the third is never asked.
bool PostHub::askRunning(const Message& m) {
    std::vector<PostObject*> asked;
    const auto [from, to] = keys_.equal_range(upper(m.target));
    for (auto it = from; it != to; ++it) asked.push_back(it->second);
    for (PostObject* o : asked) o->AddRef();
    bool running = false;
    for (PostObject* o : asked) {
        if (!running && o->receive(m)) running = true;
        o->Release();
    }
    return running;
}

// A thread timer without a window: it fires from this thread's message loop.
void CALLBACK deliverTimer(HWND, UINT, UINT_PTR, DWORD) {
    hub().deliverWaiting();
}

// The timer is only set when none is pending and no delivery is running. Otherwise the running
// loop, or the next tick, takes the message in queue order.
void PostHub::queue(const Message& m) {
    waiting_.push_back(m);
    // Delivered from the loop, after PostSend has returned to its caller;
    // a delivery under way takes it on itself, in order.
    if (!timer_ && !delivering_) timer_ = SetTimer(nullptr, 0, 0, deliverTimer);
}

void PostHub::deliverWaiting() {
    // A SetTimer timer repeats, so it is killed before delivering or the callback would fire
    // again.
    if (timer_) KillTimer(nullptr, timer_);
    timer_ = 0;
    // A sink's call lets the loop run: a delivery started meanwhile would
    // overtake the one under way.
    if (delivering_) return;
    delivering_ = true;
    while (!waiting_.empty()) {
        // The message is taken off the queue before any sink runs, because a sink call can
        // re-enter queue() and append to the deque.
        const Message m = std::move(waiting_.front());
        waiting_.pop_front();
        // A snapshot of the objects: objects created during this message's delivery do not get it.
        // The AddRef keeps each object alive until its turn.
        std::vector<PostObject*> now = objects_;
        for (PostObject* o : now) o->AddRef();
        for (PostObject* o : now) {
            o->receive(m);
            o->Release();
        }
    }
    delivering_ = false;
}

}  // namespace

long createPostObject(const PostOfficeContext& context, const _GUID& iid, void** out) {
    // *out is cleared first, so the caller sees null on every failure path.
    if (!out) return E_POINTER;
    *out = nullptr;
    PostObject* object = nullptr;
    try {
        object = new PostObject(context);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // The caller's interface comes from QueryInterface; the Release then drops the reference taken
    // at creation.
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

void runPostOffice(std::chrono::milliseconds idleTimeout, size_t maxSinks) {
    // The apartment lasts for the whole serving run.
    ComApartment apartment;
    // The type information is loaded once and shared by every object through its context. The
    // lambda captures it by reference, which holds because runLocalServer returns before these
    // locals end.
    ComRef<ITypeInfo> interfaceInfo{ownTypeInfo(IID__kv_Post)};
    ComRef<ITypeInfo> classInfo{ownTypeInfo(CLSID_kv_Post)};
    runLocalServer(
        CLSID_kv_Post,
        [&](ServerHold& hold, const GUID& iid, void** out) {
            return createPostObject(PostOfficeContext{interfaceInfo.p, classInfo.p, maxSinks, hold},
                                    iid, out);
        },
        idleTimeout);
}

void registerPostOffice(const std::filesystem::path& program) {
    registerLocalServer(kRegistration, program);
}

void unregisterPostOffice() {
    unregisterLocalServer(kRegistration);
}

}  // namespace adr::com
