#include "automation/adr_list_server.h"

#include <malloc.h>
#include <unistd.h>

#include <chrono>

#include "automation/bus_names.h"
#include "config/debug_log.h"
#include "config/server_mode.h"
#include "db/connection.h"
#include "runtime/clip_store.h"
#include "runtime/dao/pg/session.h"
#include "server/server_settings.h"
#include "server/version.h"
#include "text/convert.h"
#include "text/error.h"
#include "text/host_path.h"
#include "text/json.h"
#include "text/number.h"

namespace adr::bus {

ServerSettings ServerSettings::fromEnvironment(const Environment& env) {
    ServerSettings s;
    s.takeDataTimeout = msSetting(env, "ADRBRIDGE_TAKEDATA_TIMEOUT_MS", s.takeDataTimeout);
    s.idleTimeout = msSetting(env, "ADRBRIDGE_SERVER_IDLE_MS", s.idleTimeout);
    s.maxObjectsPerClient =
        countSetting(env, "ADRBRIDGE_MAX_OBJECTS_PER_CLIENT", s.maxObjectsPerClient);
    s.maxSinksPerObject = countSetting(env, "ADRBRIDGE_MAX_SINKS_PER_OBJECT", s.maxSinksPerObject);
    s.maxWaitingCalls = countSetting(env, "ADRBRIDGE_MAX_WAITING_CALLS", s.maxWaitingCalls);
    return s;
}

uint64_t firstObjectNumber() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

AdrListServer::AdrListServer(sdbus::IConnection& connection, Apartment& apartment, ProcessState& st,
                             DatabaseUpgrades& upgrades, ServerSettings settings)
    : connection_(connection),
      apartment_(apartment),
      st_(st),
      upgrades_(upgrades),
      settings_(settings),
      hub_(connection, {}, &apartment),
      nextId_(firstObjectNumber()),
      startedAt_(std::chrono::steady_clock::now()) {
    ownerWatch_ = connection_.addMatch(
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
        "member='NameOwnerChanged'",
        [this](sdbus::Message& m) { onNameOwnerChanged(m); });
    factory_ = sdbus::createObject(connection_, kFactoryPath);
    factory_->registerMethod(kFactoryInterface, "CreateInstance", "", {}, "o", {"object"},
                             [this](sdbus::MethodCall call) {
                                 guarded([&] {
                                     const std::string path = createInstance(call.getSender());
                                     auto reply = call.createReply();
                                     reply << sdbus::ObjectPath(path);
                                     reply.send();
                                 });
                             });
    factory_->registerProperty(kFactoryInterface, "Version", "s",
                               [](sdbus::PropertyGetReply& r) { r << programVersion(); });
    // Open to every program, like the factory: it tells counts, no client's objects.
    factory_->registerMethod(kStatusInterface, "Get", "", {}, "s", {"status"},
                             [this](sdbus::MethodCall call) {
                                 guarded([&] {
                                     auto reply = call.createReply();
                                     reply << statusJson();
                                     reply.send();
                                 });
                             });
    factory_->finishRegistration();
}

AdrListServer::~AdrListServer() {
    // Objects end before the post office they are connected to, also those
    // that only a TakeData still waiting for its handlers holds.
    apartment_.dropDeferred();
    while (!objects_.empty()) {
        auto node = objects_.extract(objects_.begin());
        node.mapped()->adaptor.reset();
        node.mapped()->object.reset();
    }
}

void AdrListServer::trace(TextView line) {
    skip([&] { DebugLog(st_, line); });
}

std::string AdrListServer::createInstance(const std::string& owner) {
    Client& client = clients_[owner];
    if (!client.lane) client.lane = nextLane_++;
    if (client.objects >= settings_.maxObjectsPerClient)
        throw sdbus::Error(
            kErrorLimitsExceeded,
            "a client holds at most " + std::to_string(settings_.maxObjectsPerClient) + " objects");
    const uint64_t id = nextId_++;
    const std::string path = kObjectPathPrefix + std::to_string(id);
    auto entry = std::make_shared<Entry>();
    const std::weak_ptr<Entry> weak = entry;
    // Held by every call and every message under way in the object; nullptr
    // once it has been released.
    auto keepAlive = [weak]() -> std::shared_ptr<void> {
        auto e = weak.lock();
        return e && !e->released ? e : nullptr;
    };
    entry->owner = owner;
    entry->object = std::make_unique<ClsAdrList>(
        st_, AdrListServices{
                 [this, keepAlive, lane = client.lane] { return hub_.makeOffice(keepAlive, lane); },
                 [this] { return std::make_unique<ClipStore>(st_.platform.env, st_.platform.fs); },
                 upgrades_});
    AdrListAdaptor::Settings s;
    s.owner = owner;
    s.takeDataTimeout = settings_.takeDataTimeout;
    s.maxSinks = settings_.maxSinksPerObject;
    s.apartment = &apartment_;
    s.lane = client.lane;
    s.keepAlive = keepAlive;
    s.onRelease = [this, id] { release(id); };
    s.trace = [this](TextView line) { trace(line); };
    entry->adaptor = std::make_unique<AdrListAdaptor>(connection_, path, *entry->object, s);
    objects_.emplace(id, std::move(entry));
    ++client.objects;
    everCreated_ = true;
    return path;
}

std::string AdrListServer::statusJson() {
    using namespace std::chrono;
    size_t clients = 0;
    for (const auto& [name, client] : clients_)
        if (client.objects) ++clients;
    int16_t kind = 0;
    const bool serverMode = IsServerMode(st_, kind);
    const dao::PgSettings db = adr::ServerSettings(st_);
    // The settings in force, by the names that set them.
    Json settings = Json::object();
    settings["ADRBRIDGE_TAKEDATA_TIMEOUT_MS"] = settings_.takeDataTimeout.count();
    settings["ADRBRIDGE_SERVER_IDLE_MS"] = settings_.idleTimeout.count();
    settings["ADRBRIDGE_MAX_OBJECTS_PER_CLIENT"] = settings_.maxObjectsPerClient;
    settings["ADRBRIDGE_MAX_SINKS_PER_OBJECT"] = settings_.maxSinksPerObject;
    settings["ADRBRIDGE_MAX_WAITING_CALLS"] = settings_.maxWaitingCalls;
    settings["ADRBRIDGE_SERVER_KIND"] = kind;
    settings["ADRBRIDGE_SERVER_DSN"] = dao::dsnWithoutPasswords(db.dsn);
    settings["ADRBRIDGE_SERVER_CONNECT_TIMEOUT"] = db.connectTimeoutSeconds;
    Json j = Json::object();
    j["pid"] = ::getpid();
    j["version"] = programVersion();
    j["uptimeSeconds"] = duration_cast<seconds>(steady_clock::now() - startedAt_).count();
    j["clients"] = clients;
    j["objects"] = objects_.size();
    j["waitingCalls"] = apartment_.waitingCount();
    j["queuedCalls"] = apartment_.queuedCount();
    j["takeDataWaiting"] = apartment_.deferredCount();
    j["clipStore"] = hostPathUtf8(clipStoreFolder(st_.platform.env));
    j["serverMode"] = serverMode;
    j["settings"] = std::move(settings);
    return dumpJson(j);
}

void AdrListServer::release(uint64_t id) {
    auto it = objects_.find(id);
    if (it == objects_.end()) return;
    std::shared_ptr<Entry> entry = std::move(it->second);
    objects_.erase(it);
    if (auto client = clients_.find(entry->owner);
        client != clients_.end() && --client->second.objects == 0)
        clients_.erase(client);
    entry->released = true;
    // Deaf to events before the release is answered, so a pick handled after
    // it reaches none of the client's sinks. Off the bus now too; the object
    // itself ends once no call or message under way holds it any more. Inside
    // its own bus callback the bus object cannot go, so that waits until the
    // callback has returned.
    entry->adaptor->deafen();
    apartment_.afterCallback([entry = std::move(entry)]() mutable {
        entry->adaptor->retire();
        entry.reset();
    });
}

void AdrListServer::onNameOwnerChanged(sdbus::Message& m) {
    try {
        std::string name, oldOwner, newOwner;
        m >> name >> oldOwner >> newOwner;
        if (name.empty() || name[0] != ':' || !newOwner.empty()) return;
        // A client left the bus: its objects end, its sinks get no more events.
        std::vector<uint64_t> owned;
        for (auto& [id, e] : objects_) {
            e->adaptor->dropSinksOf(name);
            if (e->owner == name) owned.push_back(id);
        }
        for (uint64_t id : owned) release(id);
    } catch (...) {
    }
}

bool AdrListServer::run() {
    const auto started = std::chrono::steady_clock::now();
    uint64_t seen = apartment_.started(), trimmed = seen;
    while (true) {
        const bool done =
            apartment_.run([this] { return everCreated_ && objects_.empty() && apartment_.idle(); },
                           std::chrono::milliseconds(250));
        if (done) return true;
        // Once a busy spell is over, the memory its peak needed goes back.
        const uint64_t now = apartment_.started();
        if (now == seen && now != trimmed && apartment_.idle()) {
            ::malloc_trim(0);
            trimmed = now;
        }
        seen = now;
        if (!everCreated_ && std::chrono::steady_clock::now() - started >= settings_.idleTimeout)
            return false;
    }
}

}  // namespace adr::bus
