#pragma once
// The bus face of one clsAdrList object: its members as methods and read-write
// properties of kv_AdrBridge._clsAdrList, the type information, Release, and
// the connection points (Advise/Unadvise) through which TakeData reaches the
// clients' sink objects.

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "server/cls_adr_list.h"

namespace adr::bus {

class AdrListAdaptor {
  public:
    struct Settings {
        std::chrono::milliseconds takeDataTimeout{25000};
        // Called when a client released the object; the owner ends it later,
        // outside the call.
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

  private:
    struct Sink {
        std::string owner;
        std::string path;
        std::unique_ptr<sdbus::IProxy> proxy;
    };
    void registerProperties();
    void registerMethods();
    void raiseTakeData(int32_t& area);

    sdbus::IConnection& connection_;
    std::string path_;
    ClsAdrList& object_;
    Settings settings_;
    std::unique_ptr<sdbus::IObject> bus_;
    std::map<uint32_t, Sink> sinks_;
    uint32_t nextCookie_ = 1;
};

// Runs a handler body so that nothing but a bus error leaves it: the bus
// library turns that into an error reply, every other exception would end
// the process.
void guarded(const std::function<void()>& body);

}  // namespace adr::bus
