#include "automation/adr_list_adaptor.h"

#include "automation/apartment.h"
#include "automation/bus_names.h"
#include "automation/bus_values.h"
#include "automation/type_info.h"
#include "text/convert.h"
#include "text/error.h"
#include "text/number.h"

namespace adr::bus {

namespace {

using TypeInfoRow = sdbus::Struct<std::string, std::string, int32_t, int32_t>;

sdbus::Flags quietProperty() {
    sdbus::Flags f;
    f.set(sdbus::Flags::EMITS_NO_SIGNAL);
    return f;
}

}  // namespace

void guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const sdbus::Error&) {
        throw;
    } catch (const Error& e) {
        throw sdbus::Error(kErrorFailed,
                           "error " + std::to_string(e.number()) + ": " + toUtf8(e.description()));
    } catch (const std::exception& e) {
        throw sdbus::Error(kErrorFailed, e.what());
    } catch (...) {
        throw sdbus::Error(kErrorFailed, "unknown failure");
    }
}

void answer(const sdbus::MethodCall& call,
            const std::function<void(const sdbus::MethodCall&, sdbus::MethodReply&)>& body) {
    try {
        guarded([&] {
            auto reply = call.createReply();
            body(call, reply);
            reply.send();
        });
    } catch (const sdbus::Error& e) {
        try {
            call.createErrorReply(e).send();
        } catch (...) {
            // The caller left the bus meanwhile.
        }
    }
}

AdrListAdaptor::AdrListAdaptor(sdbus::IConnection& connection, std::string path, ClsAdrList& object,
                               Settings settings)
    : connection_(connection),
      path_(std::move(path)),
      object_(object),
      settings_(std::move(settings)) {
    bus_ = sdbus::createObject(connection_, path_);
    registerProperties();
    registerMethods();
    bus_->finishRegistration();
    object_.setTakeDataSink([this](int32_t& area) { raiseTakeData(area); });
}

AdrListAdaptor::~AdrListAdaptor() {
    retire();
}

void AdrListAdaptor::deafen() {
    retired_ = true;
    object_.setTakeDataSink({});
    sinks_.clear();
}

void AdrListAdaptor::retire() {
    deafen();
    bus_.reset();
}

void AdrListAdaptor::checkCaller(const std::string& sender) const {
    if (sender != settings_.owner)
        throw sdbus::Error(kErrorAccessDenied,
                           "the object " + path_ + " belongs to another client");
}

void AdrListAdaptor::registerProperties() {
    ClsAdrList* const o = &object_;
    auto text = [&](const char* name, auto get, auto put) {
        bus_->registerProperty(
            kObjectInterface, name, "s",
            [this, o, get](sdbus::PropertyGetReply& r) {
                guarded([&] {
                    // The reply goes back to whoever asked.
                    checkCaller(r.getDestination());
                    r << toUtf8((o->*get)());
                });
            },
            [this, o, put](sdbus::PropertySetCall& c) {
                guarded([&] {
                    checkCaller(c.getSender());
                    std::string v;
                    c >> v;
                    (o->*put)(fromUtf8(v));
                });
            },
            quietProperty());
    };
    auto value = [&](const char* name, const char* sig, auto get, auto put) {
        bus_->registerProperty(
            kObjectInterface, name, sig,
            [this, o, get](sdbus::PropertyGetReply& r) {
                guarded([&] {
                    // The reply goes back to whoever asked.
                    checkCaller(r.getDestination());
                    r << (o->*get)();
                });
            },
            [this, o, put](sdbus::PropertySetCall& c) {
                guarded([&] {
                    checkCaller(c.getSender());
                    std::decay_t<decltype((o->*get)())> v{};
                    c >> v;
                    (o->*put)(v);
                });
            },
            quietProperty());
    };
    using C = ClsAdrList;
    text("ModulKennung", static_cast<const Text& (C::*)() const>(&C::ModulKennung),
         static_cast<void (C::*)(TextView)>(&C::ModulKennung));
    text("DataBasePath", static_cast<const Text& (C::*)() const>(&C::DataBasePath),
         static_cast<void (C::*)(TextView)>(&C::DataBasePath));
    value("DBChangeAllowed", "b", static_cast<bool (C::*)() const>(&C::DBChangeAllowed),
          static_cast<void (C::*)(bool)>(&C::DBChangeAllowed));
    value("iFlexViewMode_Wanted", "n",
          static_cast<int16_t (C::*)() const>(&C::iFlexViewMode_Wanted),
          static_cast<void (C::*)(int16_t)>(&C::iFlexViewMode_Wanted));
    value("ISBID_Wanted", "i", static_cast<int32_t (C::*)() const>(&C::ISBID_Wanted),
          static_cast<void (C::*)(int32_t)>(&C::ISBID_Wanted));
    text("ObjectKey", static_cast<const Text& (C::*)() const>(&C::ObjectKey),
         static_cast<void (C::*)(TextView)>(&C::ObjectKey));
    value("PostID", "i", static_cast<int32_t (C::*)() const>(&C::PostID),
          static_cast<void (C::*)(int32_t)>(&C::PostID));
    text("sVerazovAdaParameter", static_cast<const Text& (C::*)() const>(&C::sVerazovAdaParameter),
         static_cast<void (C::*)(TextView)>(&C::sVerazovAdaParameter));
}

void AdrListAdaptor::registerMethod(const char* name, const char* in,
                                    std::vector<std::string> inNames, const char* out,
                                    std::vector<std::string> outNames, Body body, Turn turn,
                                    std::function<void()> afterReply) {
    bus_->registerMethod(
        kObjectInterface, name, in, inNames, out, outNames,
        [this, body = std::move(body), turn,
         afterReply = std::move(afterReply)](sdbus::MethodCall call) {
            checkCaller(call.getSender());
            auto run = [call, body, afterReply] {
                answer(call, [&](const sdbus::MethodCall&, sdbus::MethodReply& r) {
                    sdbus::MethodCall c = call;
                    body(c, r);
                });
                if (afterReply) afterReply();
            };
            if (!settings_.apartment || turn == Turn::AtOnce) return run();
            std::shared_ptr<void> hold = settings_.keepAlive ? settings_.keepAlive() : nullptr;
            if (settings_.keepAlive && !hold)
                throw sdbus::Error(kErrorUnknownObject, "the object " + path_ + " has ended");
            if (settings_.apartment->queuedIn(settings_.lane) >= settings_.maxQueuedCalls)
                throw sdbus::Error(kErrorLimitsExceeded,
                                   "a client has at most " +
                                       std::to_string(settings_.maxQueuedCalls) +
                                       " calls waiting for their turn");
            settings_.apartment->post([hold = std::move(hold), run = std::move(run)] { run(); },
                                      settings_.lane);
        });
}

void AdrListAdaptor::registerMethods() {
    registerClassMembers();
    registerConnectionPoints();
    registerTypeInformation();
}

void AdrListAdaptor::registerClassMembers() {
    ClsAdrList* const o = &object_;
    auto method = [&](const char* name, const char* in, std::vector<std::string> inNames,
                      const char* out, std::vector<std::string> outNames, Body body,
                      Turn turn = Turn::OwnWork) {
        registerMethod(name, in, std::move(inNames), out, std::move(outNames), std::move(body),
                       turn);
    };

    method("AdrList_Close", "", {}, "", {},
           [o](sdbus::MethodCall&, sdbus::MethodReply&) { o->AdrList_Close(); });
    method("AdrList_CloseAll", "", {}, "", {},
           [o](sdbus::MethodCall&, sdbus::MethodReply&) { o->AdrList_CloseAll(); });
    method(
        "AdrList_Refresh", "sav", {"sDataBasePath", "sAdrIDList"}, "sav",
        {"sDataBasePath", "sAdrIDList"},
        [o](sdbus::MethodCall& c, sdbus::MethodReply& r) {
            std::string path;
            Optional ids;
            c >> path >> ids;
            Text sDataBasePath = fromUtf8(path);
            auto sAdrIDList = optionalText(ids, "sAdrIDList");
            o->AdrList_Refresh(sDataBasePath, sAdrIDList);
            r << toUtf8(sDataBasePath) << toOptional(sAdrIDList);
        },
        Turn::AtOnce);
    method("AdrList_Show", "avavavav", {"lAdrID", "bTakeData_Show", "bNewForm", "lBack_Hwnd"},
           "iavavavav", {"result", "lAdrID", "bTakeData_Show", "bNewForm", "lBack_Hwnd"},
           [o](sdbus::MethodCall& c, sdbus::MethodReply& r) {
               // Read and written in place: the member every show calls.
               auto lAdrID = int32Of(readOptional(c, "lAdrID"), "lAdrID");
               auto bTakeData_Show = boolOf(readOptional(c, "bTakeData_Show"), "bTakeData_Show");
               auto bNewForm = boolOf(readOptional(c, "bNewForm"), "bNewForm");
               auto lBack_Hwnd = int32Of(readOptional(c, "lBack_Hwnd"), "lBack_Hwnd");
               const int32_t result = o->AdrList_Show(lAdrID, bTakeData_Show, bNewForm, lBack_Hwnd);
               r << result;
               writeOptional(r, lAdrID);
               writeOptional(r, bTakeData_Show);
               writeOptional(r, bNewForm);
               writeOptional(r, lBack_Hwnd);
           });
    method(
        "AdrList_TakeData_Hide", "", {}, "", {},
        [o](sdbus::MethodCall&, sdbus::MethodReply&) { o->AdrList_TakeData_Hide(); }, Turn::AtOnce);
    method("CallBack_AdrToClip", "isav", {"lMode", "sIdList", "sD"}, "bisav",
           {"result", "lMode", "sIdList", "sD"}, [o](sdbus::MethodCall& c, sdbus::MethodReply& r) {
               int32_t lMode = 0;
               std::string ids;
               Optional d;
               c >> lMode >> ids >> d;
               Text sIdList = fromUtf8(ids);
               auto sD = optionalText(d, "sD");
               const bool result = o->CallBack_AdrToClip(lMode, sIdList, sD);
               r << result << lMode << toUtf8(sIdList) << toOptional(sD);
           });
    method("CallBack_SendMail", "savav", {"sIdList", "vBack_EMailList", "sD"}, "bsavav",
           {"result", "sIdList", "vBack_EMailList", "sD"},
           [o](sdbus::MethodCall& c, sdbus::MethodReply& r) {
               std::string ids;
               Optional mails, d;
               c >> ids >> mails >> d;
               Text sIdList = fromUtf8(ids);
               auto vBack_EMailList = optionalVariant(mails, "vBack_EMailList");
               auto sD = optionalText(d, "sD");
               const bool result = o->CallBack_SendMail(sIdList, vBack_EMailList, sD);
               r << result << toUtf8(sIdList) << toOptional(vBack_EMailList) << toOptional(sD);
           });
}

void AdrListAdaptor::registerConnectionPoints() {
    registerMethod(
        "Release", "", {}, "", {}, [](sdbus::MethodCall&, sdbus::MethodReply&) {}, Turn::AtOnce,
        [this] {
            if (settings_.onRelease) settings_.onRelease();
        });
    registerMethod(
        "Advise", "o", {"sink"}, "u", {"cookie"},
        [this](sdbus::MethodCall& c, sdbus::MethodReply& r) {
            sdbus::ObjectPath sink;
            c >> sink;
            if (sinks_.size() >= settings_.maxSinks)
                throw sdbus::Error(
                    kErrorLimitsExceeded,
                    "the object takes at most " + std::to_string(settings_.maxSinks) + " sinks");
            const uint32_t cookie = nextCookie_++;
            sinks_[cookie] = Sink{c.getSender(), sink, nullptr};
            r << cookie;
        },
        Turn::AtOnce);
    registerMethod(
        "Unadvise", "u", {"cookie"}, "", {},
        [this](sdbus::MethodCall& c, sdbus::MethodReply&) {
            uint32_t cookie = 0;
            c >> cookie;
            if (sinks_.erase(cookie) == 0)
                throw sdbus::Error(kErrorNoSuchCookie,
                                   "no connection with cookie " + std::to_string(cookie));
        },
        Turn::AtOnce);
}

void AdrListAdaptor::registerTypeInformation() {
    registerMethod(
        "GetTypeInfo", "", {}, "a(ssii)", {"members"},
        [](sdbus::MethodCall&, sdbus::MethodReply& r) {
            std::vector<TypeInfoRow> rows;
            for (const MemberInfo& m : adrListMembers())
                rows.emplace_back(m.name, m.kind, m.dispId, m.vtableSlot);
            r << rows;
        },
        Turn::AtOnce);
    registerMethod(
        "GetInterfaceIds", "", {}, "a{ss}", {"ids"},
        [](sdbus::MethodCall&, sdbus::MethodReply& r) {
            r << std::map<std::string, std::string>{{"kv_AdrBridge", kLibraryGuid},
                                                    {"clsAdrList", kClassGuid},
                                                    {"_clsAdrList", kInterfaceGuid},
                                                    {"__clsAdrList", kEventInterfaceGuid}};
        },
        Turn::AtOnce);
}

AdrListAdaptor::Sink& AdrListAdaptor::proxyOf(Sink& sink) {
    if (!sink.proxy) sink.proxy = sdbus::createProxy(connection_, sink.owner, sink.path);
    return sink;
}

namespace {

// The TakeData calls of one event that are under way.
struct TakeDataCalls {
    struct Call {
        std::string who;
        std::shared_ptr<sdbus::IProxy> proxy;
        sdbus::PendingAsyncCall pending;
        bool done = false;
        std::string failure;
    };
    std::vector<Call> calls;

    TakeDataCalls() = default;
    TakeDataCalls(const TakeDataCalls&) = delete;
    TakeDataCalls& operator=(const TakeDataCalls&) = delete;
    // Let go before every handler answered (the server ends): no reply is
    // waited for any more.
    ~TakeDataCalls() {
        for (Call& c : calls)
            if (!c.done) c.pending.cancel();
    }
    bool allDone() const {
        return std::all_of(calls.begin(), calls.end(), [](const Call& c) { return c.done; });
    }
};

}  // namespace

void AdrListAdaptor::raiseTakeData(int32_t& area) {
    // Every connected sink at once, so a slow one delays none of the others;
    // one that fails or does not answer in time is traced. The event ends
    // when every handler has ended.
    if (retired_ || sinks_.empty()) return;
    const auto timeout =
        std::chrono::duration_cast<std::chrono::microseconds>(settings_.takeDataTimeout);
    const auto usec = static_cast<uint64_t>(std::max<long long>(timeout.count(), 1));
    Apartment* const apartment = settings_.apartment;
    if (!apartment || !apartment->inWork()) {
        for (auto& [cookie, s] : sinks_) {
            try {
                auto& proxy = *proxyOf(s).proxy;
                auto call = proxy.createMethodCall(kEventInterface, "TakeData");
                call << area;
                proxy.callMethod(call, usec) >> area;
            } catch (const std::exception& e) {
                if (settings_.trace)
                    settings_.trace(T("TakeData to " + s.owner + s.path + ": " + e.what()));
            }
        }
        return;
    }
    // In work the wait holds no worker: the calls go out, the piece ends, and
    // the object's next message waits until every handler has answered (the
    // area a handler hands back goes nowhere: the message's handling is over).
    // The object stays alive meanwhile, as for any message under way.
    std::shared_ptr<void> hold = settings_.keepAlive ? settings_.keepAlive() : nullptr;
    if (settings_.keepAlive && !hold) return;
    auto event = std::make_shared<TakeDataCalls>();
    const std::weak_ptr<TakeDataCalls> weak = event;
    event->calls.reserve(sinks_.size());
    for (auto& [cookie, s] : sinks_) {
        auto& c = event->calls.emplace_back();
        c.who = s.owner + s.path;
        try {
            c.proxy = proxyOf(s).proxy;
            auto call = c.proxy->createMethodCall(kEventInterface, "TakeData");
            call << area;
            const size_t i = event->calls.size() - 1;
            c.pending = c.proxy->callMethod(
                call,
                [weak, i](sdbus::MethodReply& reply, const sdbus::Error* error) {
                    const auto calls = weak.lock();
                    if (!calls) return;
                    auto& done = calls->calls[i];
                    done.done = true;
                    try {
                        if (error) throw *error;
                        int32_t back = 0;
                        reply >> back;
                    } catch (const std::exception& e) {
                        done.failure = e.what();
                    }
                },
                usec);
        } catch (const std::exception& e) {
            c.done = true;
            c.failure = e.what();
        }
    }
    // The bus ends each call at its timeout; should a reply be lost all the
    // same, the wait still ends then.
    const auto deadline =
        std::chrono::steady_clock::now() + timeout + std::chrono::milliseconds(250);
    apartment->defer([event] { return event->allDone(); }, deadline,
                     [event, hold = std::move(hold), trace = settings_.trace] {
                         for (auto& c : event->calls) {
                             if (!c.done) {
                                 c.pending.cancel();
                                 c.done = true;
                                 c.failure = "no reply in time";
                             }
                             if (!c.failure.empty() && trace)
                                 trace(T("TakeData to " + c.who + ": " + c.failure));
                         }
                     });
}

void AdrListAdaptor::dropSinksOf(const std::string& uniqueName) {
    std::erase_if(sinks_, [&](const auto& s) { return s.second.owner == uniqueName; });
}

}  // namespace adr::bus
