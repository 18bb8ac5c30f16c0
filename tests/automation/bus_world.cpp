#include "bus_world.h"

#include <csignal>
#include <fstream>
#include <sstream>

#include "automation/bus_names.h"
#include "text/convert.h"

namespace adr::test {

namespace {

constexpr char kSimPath[] = "/adrcenter_sim";
constexpr char kSimInterface[] = "adrbridge.AdrCenterSim";

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

}  // namespace

std::string binary(const std::string& name) {
    const std::string path = std::string(ADRBRIDGE_BINARY_DIR) + "/" + name;
    if (!std::filesystem::exists(path))
        throw std::runtime_error(path +
                                 " is missing: build adrbridge-server, adrcenter-sim and "
                                 "adrbridge before these tests");
    return path;
}

BusWorld::BusWorld(WorldOptions options) {
    writeFiles(options);
    // Registered as a user would: the activation file lands in the world's data folder.
    const auto reg = runProgram({binary("adrbridge-server"), "--register"}, env_);
    if (reg.status != 0) throw std::runtime_error("--register failed: " + reg.output);

    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + (dir / "bus.conf").string(),
                                 "--nofork", "--print-address=1"},
        env_);
    if (!daemon_->waitForOutput("\n", std::chrono::seconds(10)))
        throw std::runtime_error("dbus-daemon did not start: " + daemon_->output());
    control_ = connect();
}

BusWorld::~BusWorld() {
    control_.reset();
    // The server and the stand-in end when their bus goes away.
    daemon_->signal(SIGTERM);
    daemon_->wait(std::chrono::seconds(5));
}

void BusWorld::writeFiles(const WorldOptions& options) {
    const auto windows = dir / "windows";
    const auto c = dir / "c";
    std::filesystem::create_directories(windows);
    std::filesystem::create_directories(c / "Daten");
    std::filesystem::create_directories(c / "Programm" / "DotNet");
    std::filesystem::create_directories(dir / "run");
    std::filesystem::create_directories(dir / "data" / "dbus-1" / "services");
    std::ofstream(windows / "Tenderix.INI", std::ios::binary)
        << "[Datei Verzeichnisse]\r\nADRESSEN=C:\\Daten\r\nProgramm=C:\\Programm\r\n"
           "[Debug]\r\nDebugON=1\r\nSaveDebugIN=C:\\kvDebug.txt\r\n";
    if (options.installAdrCenter) {
        const auto exe = c / "Programm" / "DotNet" / "AdrCenter.exe";
        std::ofstream(exe) << "#!/bin/sh\nexec '" << binary("adrcenter-sim") << "' \"$@\"\n";
        std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    }
    const std::string socket = (dir / "bus").string();
    address_ = "unix:path=" + socket;
    std::ofstream(dir / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>session</type>\n  <keep_umask/>\n"
           "  <listen>"
        << address_ << "</listen>\n  <auth>EXTERNAL</auth>\n  <servicedir>"
        << (dir / "data" / "dbus-1" / "services").string()
        << "</servicedir>\n"
           "  <policy context=\"default\">\n    <allow send_destination=\"*\" "
           "eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    env_ = {
        {"DBUS_SESSION_BUS_ADDRESS", address_},
        {"ADRBRIDGE_WINDOWS_DIR", windows.string()},
        {"ADRBRIDGE_DRIVES", "C=" + c.string()},
        {"ADRBRIDGE_UI", "none"},
        {"XDG_DATA_HOME", (dir / "data").string()},
        {"XDG_RUNTIME_DIR", (dir / "run").string()},
        {"HOME", dir.path().string()},
        {"ADRCENTER_SIM_LOG", (dir / "sim.log").string()},
        {"ADRBRIDGE_TAKEDATA_TIMEOUT_MS", options.takeDataTimeoutMs},
        {"ADRBRIDGE_SERVER_IDLE_MS", options.idleMs},
    };
    for (const auto& [name, value] : options.settings) env_[name] = value;
}

std::unique_ptr<sdbus::IConnection> BusWorld::connect() const {
    return sdbus::createSessionBusConnectionWithAddress(address_);
}

bool BusWorld::hasOwner(const std::string& name) {
    auto proxy = sdbus::createProxy(*control_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    bool has = false;
    proxy->callMethod("NameHasOwner")
        .onInterface("org.freedesktop.DBus")
        .withArguments(name)
        .storeResultsTo(has);
    return has;
}

bool BusWorld::waitForOwner(const std::string& name, bool owned,
                            std::chrono::milliseconds timeout) {
    return eventually([&] { return hasOwner(name) == owned; }, timeout);
}

pid_t BusWorld::ownerPid(const std::string& name) {
    auto proxy = sdbus::createProxy(*control_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    uint32_t pid = 0;
    proxy->callMethod("GetConnectionUnixProcessID")
        .onInterface("org.freedesktop.DBus")
        .withArguments(name)
        .storeResultsTo(pid);
    return static_cast<pid_t>(pid);
}

std::string BusWorld::uniqueNameOf(pid_t pid) {
    auto proxy = sdbus::createProxy(*control_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::vector<std::string> names;
    proxy->callMethod("ListNames").onInterface("org.freedesktop.DBus").storeResultsTo(names);
    for (const auto& name : names) {
        if (name[0] != ':') continue;
        try {
            if (ownerPid(name) == pid) return name;
        } catch (const sdbus::Error&) {
            // It left the bus meanwhile.
        }
    }
    return {};
}

std::string BusWorld::simLastInstanceKey() {
    auto proxy = sdbus::createProxy(*control_, "zu_Rerozez.kv_Post.ADRCENTER", kSimPath);
    std::string key;
    proxy->callMethod("LastInstanceKey").onInterface(kSimInterface).storeResultsTo(key);
    return key;
}

void BusWorld::simPostPick(const std::string& key, const std::string& ids) {
    auto proxy = sdbus::createProxy(*control_, "zu_Rerozez.kv_Post.ADRCENTER", kSimPath);
    proxy->callMethod("PostPick").onInterface(kSimInterface).withArguments(key, ids);
}

void BusWorld::simPostClosed(const std::string& key) {
    auto proxy = sdbus::createProxy(*control_, "zu_Rerozez.kv_Post.ADRCENTER", kSimPath);
    proxy->callMethod("PostClosed").onInterface(kSimInterface).withArguments(key);
}

void BusWorld::simPostDbPath(const std::string& key, const std::string& path) {
    auto proxy = sdbus::createProxy(*control_, "zu_Rerozez.kv_Post.ADRCENTER", kSimPath);
    proxy->callMethod("PostDbPath").onInterface(kSimInterface).withArguments(key, path);
}

std::vector<std::string> BusWorld::simLog() const {
    return lines(readFile(dir / "sim.log"));
}

std::vector<std::string> BusWorld::debugLog() const {
    return lines(toUtf8(fromCp1252(readFile(dir / "c" / "kvDebug.txt"))));
}

std::optional<ClipArea> BusWorld::area(int32_t n) const {
    const auto file =
        dir / "run" / "adrbridge" / "clipstore" / ("area-" + std::to_string(n) + ".json");
    if (!std::filesystem::exists(file)) return std::nullopt;
    return clipAreaFromJson(readFile(file));
}

RecordingSink::RecordingSink(sdbus::IConnection& connection, const std::string& path,
                             const BusWorld& world) {
    sink_ = std::make_unique<bus::TakeDataSinkObject>(connection, path, [this, &world](int32_t& n) {
        // The client reads the area inside the event, as the original clients do.
        auto content = world.area(n);
        std::lock_guard lock(m_);
        received_.push_back(content.value_or(ClipArea{}));
        cv_.notify_all();
    });
}

bool RecordingSink::waitForCount(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, timeout, [&] { return received_.size() >= n; });
}

std::vector<ClipArea> RecordingSink::received() {
    std::lock_guard lock(m_);
    return received_;
}

SilentSink::SilentSink(sdbus::IConnection& connection, std::string path) : path_(std::move(path)) {
    object_ = sdbus::createObject(connection, path_);
    object_->registerMethod(bus::kEventInterface, "TakeData", "i", {"eCLIP_StorageArea"}, "i",
                            {"eCLIP_StorageArea"}, [this](sdbus::MethodCall call) {
                                std::lock_guard lock(m_);
                                held_.push_back(std::move(call));
                            });
    object_->finishRegistration();
}

size_t SilentSink::held() {
    std::lock_guard lock(m_);
    return held_.size();
}

}  // namespace adr::test
