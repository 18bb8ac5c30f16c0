#pragma once
// kv_AdrBridge.exe, the local automation server of clsAdrList: its class
// object, the apartment's message loop and its registration. No Windows
// header here.

#include <chrono>
#include <cstddef>
#include <filesystem>

#include "runtime/process_state.h"
#include "upgrade/database_upgrades.h"

namespace adr::com {

struct ComServerSettings {
    // How long a server that never made an object waits for its first
    // client (ADRBRIDGE_SERVER_IDLE_MS).
    std::chrono::milliseconds idleTimeout{30000};
    // Sinks one object takes (ADRBRIDGE_MAX_SINKS_PER_OBJECT).
    size_t maxSinksPerObject = 100;

    // The settings from the environment; a value that is not a positive whole
    // number keeps its default.
    static ComServerSettings fromEnvironment(const Environment& env);
};

// Serves clsAdrList to COM clients from the program's own type library until
// the last object and lock are gone (or no client came in time). Returns the
// program's exit code.
int runComServer(ProcessState& st, DatabaseUpgrades& upgrades, const ComServerSettings& settings);

// Writes the server's classes, its ProgID and its type library (with its
// interfaces) for all users; the program given is the one COM starts. Run
// again, it writes the same. Throws Error when the registry refuses.
void registerComServer(const std::filesystem::path& program);
// Removes what registerComServer wrote; what is missing already is no fault.
void unregisterComServer();

}  // namespace adr::com
