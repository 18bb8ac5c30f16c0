#pragma once
// One private session bus per test with everything the relay needs around it:
// a dbus-daemon whose service folder holds the server's activation file, a
// Windows directory with Tenderix.INI (address database in C:\Daten, programs
// in C:\Programm, debug log C:\kvDebug.txt), an AdrCenter.exe in
// C:\Programm\DotNet that starts adrcenter-sim, and the settings of server and
// stand-in in the daemon's environment, which activated programs inherit.

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "automation/adr_list_client.h"
#include "child_process.h"
#include "runtime/clip_store.h"
#include "support/temp_dir.h"

namespace adr::test {

std::string binary(const std::string& name);  // a program of this build

struct WorldOptions {
    bool installAdrCenter = true;
    std::string takeDataTimeoutMs = "25000";
    std::string idleMs = "30000";
    // Further settings of server and stand-in, over the ones above.
    EnvOverrides settings{};
};

class BusWorld {
  public:
    explicit BusWorld(WorldOptions options = {});
    ~BusWorld();

    const std::string& address() const { return address_; }
    // The environment of every program of this world.
    const EnvOverrides& env() const { return env_; }
    std::unique_ptr<sdbus::IConnection> connect() const;

    // Whether a bus name has an owner now.
    bool hasOwner(const std::string& name);
    bool waitForOwner(const std::string& name, bool owned,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The process that owns a bus name, as the bus knows it.
    pid_t ownerPid(const std::string& name);
    // The unique bus name of a process's connection; empty when it has none.
    std::string uniqueNameOf(pid_t pid);

    // Calls on the address-list stand-in (it must run).
    std::string simLastInstanceKey();
    void simPostPick(const std::string& key, const std::string& ids);
    void simPostClosed(const std::string& key);
    void simPostDbPath(const std::string& key, const std::string& path);
    // Its log: one JSON object a line.
    std::vector<std::string> simLog() const;
    // The server's debug log, as UTF-8 lines.
    std::vector<std::string> debugLog() const;
    std::optional<ClipArea> area(int32_t n) const;

    TempDir dir;

  private:
    void writeFiles(const WorldOptions& options);
    EnvOverrides env_;
    std::string address_;
    std::unique_ptr<ChildProcess> daemon_;
    std::unique_ptr<sdbus::IConnection> control_;
};

// A client's TakeData sink that records what arrived, from the connection's
// event-loop thread; tests wait for it.
class RecordingSink {
  public:
    RecordingSink(sdbus::IConnection& connection, const std::string& path, const BusWorld& world);
    const std::string& path() const { return sink_->path(); }
    bool waitForCount(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<ClipArea> received();

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<ClipArea> received_;
    std::unique_ptr<bus::TakeDataSinkObject> sink_;
};

// A client's sink that takes TakeData calls and never answers them.
class SilentSink {
  public:
    SilentSink(sdbus::IConnection& connection, std::string path);
    const std::string& path() const { return path_; }
    // The calls it holds.
    size_t held();

  private:
    std::string path_;
    std::unique_ptr<sdbus::IObject> object_;
    std::mutex m_;
    std::deque<sdbus::MethodCall> held_;
};

}  // namespace adr::test
