#include "automation/adr_list_server.h"

#include "automation/bus_loop.h"
#include "automation/bus_names.h"
#include "config/debug_log.h"
#include "text/convert.h"
#include "text/error.h"
#include "text/number.h"

namespace adr::bus {

namespace {

std::chrono::milliseconds msSetting(const Environment& env, const char* name,
                                    std::chrono::milliseconds fallback) {
    const auto v = env.get(name);
    if (!v || v->empty()) return fallback;
    const Text t = fromUtf8(*v);
    if (!isNumeric(t)) return fallback;
    const double ms = val(t);
    if (ms <= 0 || ms > 24.0 * 3600 * 1000) return fallback;
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

}  // namespace

ServerSettings ServerSettings::fromEnvironment(const Environment& env) {
    ServerSettings s;
    s.takeDataTimeout = msSetting(env, "ADRBRIDGE_TAKEDATA_TIMEOUT_MS", s.takeDataTimeout);
    s.idleTimeout = msSetting(env, "ADRBRIDGE_SERVER_IDLE_MS", s.idleTimeout);
    return s;
}

AdrListServer::AdrListServer(sdbus::IConnection& connection, ProcessState& st,
                             DatabaseUpgrades& upgrades, ServerSettings settings)
    : connection_(connection), st_(st), upgrades_(upgrades), settings_(settings), hub_(connection) {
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
    factory_->finishRegistration();
}

AdrListServer::~AdrListServer() {
    // Objects end before the post office they are connected to.
    while (!objects_.empty()) {
        auto node = objects_.extract(objects_.begin());
        node.mapped().adaptor.reset();
        node.mapped().object.reset();
    }
}

void AdrListServer::trace(TextView line) {
    skip([&] { DebugLog(st_, line); });
}

std::string AdrListServer::createInstance(const std::string& owner) {
    const uint64_t id = nextId_++;
    const std::string path = kObjectPathPrefix + std::to_string(id);
    Entry e;
    e.owner = owner;
    e.object = std::make_unique<ClsAdrList>(
        st_, AdrListServices{
                 hub_.factory(),
                 [this] { return std::make_unique<ClipStore>(st_.platform.env, st_.platform.fs); },
                 upgrades_});
    AdrListAdaptor::Settings s;
    s.takeDataTimeout = settings_.takeDataTimeout;
    s.onRelease = [this, id] {
        auto it = objects_.find(id);
        if (it == objects_.end()) return;
        it->second.released = true;
        releasePending_ = true;
    };
    s.trace = [this](TextView line) { trace(line); };
    e.adaptor = std::make_unique<AdrListAdaptor>(connection_, path, *e.object, std::move(s));
    objects_.emplace(id, std::move(e));
    everCreated_ = true;
    return path;
}

void AdrListServer::onNameOwnerChanged(sdbus::Message& m) {
    try {
        std::string name, oldOwner, newOwner;
        m >> name >> oldOwner >> newOwner;
        if (name.empty() || name[0] != ':' || !newOwner.empty()) return;
        // A client left the bus: its objects end, its sinks get no more events.
        for (auto& [id, e] : objects_) {
            e.adaptor->dropSinksOf(name);
            if (e.owner == name) {
                e.released = true;
                releasePending_ = true;
            }
        }
    } catch (...) {
    }
}

void AdrListServer::endReleased() {
    releasePending_ = false;
    for (auto it = objects_.begin(); it != objects_.end();) {
        if (!it->second.released) {
            ++it;
            continue;
        }
        // Out of the table first: ending an object runs the message loop once,
        // and whatever runs there sees a consistent table.
        auto node = objects_.extract(it++);
        node.mapped().adaptor.reset();
        node.mapped().object.reset();
        it = objects_.begin();
    }
}

bool AdrListServer::run() {
    const auto started = std::chrono::steady_clock::now();
    while (true) {
        runLoop(
            connection_, [this] { return releasePending_; }, std::chrono::milliseconds(250));
        if (releasePending_) endReleased();
        if (everCreated_ && objects_.empty()) {
            // A request that arrived meanwhile still gets its answer; an object
            // it made keeps the server running.
            while (connection_.processPendingRequest()) {
            }
            if (releasePending_) endReleased();
            if (objects_.empty()) return true;
        }
        if (!everCreated_ && std::chrono::steady_clock::now() - started >= settings_.idleTimeout)
            return false;
    }
}

}  // namespace adr::bus
