#pragma once
// The bus face of one clsAdrList object: its members as methods and read-write
// properties of kv_AdrBridge._clsAdrList, the type information, Release, and
// the connection points (Advise/Unadvise) through which TakeData reaches the
// clients' sink objects.
//
// The object belongs to the bus connection that created it: every call and
// property access from another connection is refused with AccessDenied.
// With an apartment, each call runs as work of its own, so a call that waits
// lets every other call run; property access is answered at once.

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "server/cls_adr_list.h"

namespace adr::bus {

class Apartment;

class AdrListAdaptor {
  public:
    struct Settings {
        // The unique bus name of the connection the object belongs to.
        std::string owner;
        // How long TakeData waits for a sink's handler at most.
        std::chrono::milliseconds takeDataTimeout{600000};
        // Sinks the object takes at most.
        size_t maxSinks = 100;
        // Runs the calls; nullptr: each call runs inside the bus callback.
        Apartment* apartment = nullptr;
        // The owner's lane in the apartment, and how many of its calls may
        // queue there before further ones are refused.
        uint64_t lane = 0;
        size_t maxQueuedCalls = 1000;
        // Keeps the object alive while a call runs; nullptr when it is gone.
        std::function<std::shared_ptr<void>()> keepAlive;
        // Called after the reply to Release; the owner ends the object.
        std::function<void()> onRelease;
        // Where failures that reach no client are traced.
        std::function<void(TextView)> trace;
    };

    AdrListAdaptor(sdbus::IConnection& connection, std::string path, ClsAdrList& object,
                   Settings settings);
    ~AdrListAdaptor();
    AdrListAdaptor(const AdrListAdaptor&) = delete;
    AdrListAdaptor& operator=(const AdrListAdaptor&) = delete;

    const std::string& path() const { return path_; }
    // Forgets the sinks of a client that left the bus.
    void dropSinksOf(const std::string& uniqueName);
    size_t sinkCount() const { return sinks_.size(); }
    // Raises no more events from now on; calls that are under way still end.
    void deafen();
    // Deafens the object and takes it off the bus, which a callback of the
    // object itself cannot do.
    void retire();

  private:
    struct Sink {
        std::string owner;
        std::string path;
        std::shared_ptr<sdbus::IProxy> proxy;
    };
    using Body = std::function<void(sdbus::MethodCall&, sdbus::MethodReply&)>;
    void registerProperties();
    void registerMethods();
    // The members of clsAdrList itself.
    void registerClassMembers();
    // Release and the connection points through which TakeData goes out.
    void registerConnectionPoints();
    // GetTypeInfo and GetInterfaceIds.
    void registerTypeInformation();
    // Members that can wait run as work of their own; the others (no wait,
    // no dialog, no file) are answered at once, like property access.
    enum class Turn { OwnWork, AtOnce };
    void registerMethod(const char* name, const char* in, std::vector<std::string> inNames,
                        const char* out, std::vector<std::string> outNames, Body body,
                        Turn turn = Turn::OwnWork, std::function<void()> afterReply = {});
    // Throws AccessDenied unless the sender is the object's owner.
    void checkCaller(const std::string& sender) const;
    void raiseTakeData(int32_t& area);
    Sink& proxyOf(Sink& sink);

    sdbus::IConnection& connection_;
    std::string path_;
    ClsAdrList& object_;
    Settings settings_;
    std::unique_ptr<sdbus::IObject> bus_;
    std::map<uint32_t, Sink> sinks_;
    uint32_t nextCookie_ = 1;
    bool retired_ = false;
};

// Runs a handler body so that nothing but a bus error leaves it: the bus
// library turns that into an error reply, every other exception would end
// the process.
void guarded(const std::function<void()>& body);

// Runs body, which fills the reply, and sends it; a failure goes back to the
// caller as a bus error reply. For calls answered outside the bus callback.
void answer(const sdbus::MethodCall& call,
            const std::function<void(const sdbus::MethodCall&, sdbus::MethodReply&)>& body);

}  // namespace adr::bus
