#pragma once
// Bus activation of the server: the service file that lets the session bus
// start adrbridge-server on the first call to kv_AdrBridge.clsAdrList.

#include <filesystem>
#include <string>

#include "platform/environment.h"

namespace adr::bus {

// $XDG_DATA_HOME/dbus-1/services/kv_AdrBridge.clsAdrList.service, with
// XDG_DATA_HOME defaulting to $HOME/.local/share.
std::filesystem::path activationFile(const Environment& env);

// Writes the service file with Exec = server (an absolute path). Throws
// std::runtime_error when it cannot be written.
void registerServer(const Environment& env, const std::filesystem::path& server);
// Removes the service file; false when there was none.
bool unregisterServer(const Environment& env);

}  // namespace adr::bus
