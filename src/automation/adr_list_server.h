#pragma once
// The automation server on one bus connection: the class factory, the
// objects it made (each owned by the client that asked for it), their end by
// Release() or when the owner leaves the bus, and the server's own end when
// the last object is gone.

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "automation/adr_list_adaptor.h"
#include "automation/bus_post_office.h"
#include "platform/environment.h"
#include "runtime/process_state.h"
#include "server/cls_adr_list.h"
#include "upgrade/database_upgrades.h"

namespace adr::bus {

struct ServerSettings {
    // How long TakeData waits for a client's sink (ADRBRIDGE_TAKEDATA_TIMEOUT_MS).
    std::chrono::milliseconds takeDataTimeout{25000};
    // How long a server that never made an object waits for its first client
    // (ADRBRIDGE_SERVER_IDLE_MS).
    std::chrono::milliseconds idleTimeout{30000};

    // The settings from the environment; a value that is not a positive whole
    // number keeps its default.
    static ServerSettings fromEnvironment(const Environment& env);
};

class AdrListServer {
  public:
    AdrListServer(sdbus::IConnection& connection, ProcessState& st, DatabaseUpgrades& upgrades,
                  ServerSettings settings);
    ~AdrListServer();
    AdrListServer(const AdrListServer&) = delete;
    AdrListServer& operator=(const AdrListServer&) = delete;

    // Serves until the last object is gone, or until the idle time has passed
    // without any object. Returns true when objects were served.
    bool run();

    size_t objectCount() const { return objects_.size(); }
    BusPostHub& postHub() { return hub_; }

  private:
    struct Entry {
        std::string owner;
        std::unique_ptr<ClsAdrList> object;
        std::unique_ptr<AdrListAdaptor> adaptor;
        bool released = false;
    };
    std::string createInstance(const std::string& owner);
    void onNameOwnerChanged(sdbus::Message& m);
    // Ends the released objects; runs outside every call handler.
    void endReleased();
    void trace(TextView line);

    sdbus::IConnection& connection_;
    ProcessState& st_;
    DatabaseUpgrades& upgrades_;
    ServerSettings settings_;
    BusPostHub hub_;
    std::unique_ptr<sdbus::IObject> factory_;
    sdbus::Slot ownerWatch_;
    std::map<uint64_t, Entry> objects_;
    uint64_t nextId_ = 1;
    bool everCreated_ = false;
    bool releasePending_ = false;
};

}  // namespace adr::bus
