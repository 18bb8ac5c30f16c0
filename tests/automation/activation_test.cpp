// The bus activation file written by --register.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "automation/activation.h"
#include "support/temp_dir.h"

namespace adr::bus {
namespace {

std::string read(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Activation, TheFileLivesInTheUsersDataFolder) {
    MapEnvironment env(std::map<std::string, std::string>{{"HOME", "/home/u"}});
    EXPECT_EQ(activationFile(env),
              "/home/u/.local/share/dbus-1/services/kv_AdrBridge.clsAdrList.service");
    env.set("XDG_DATA_HOME", "/data");
    EXPECT_EQ(activationFile(env), "/data/dbus-1/services/kv_AdrBridge.clsAdrList.service");
    env.set("XDG_DATA_HOME", "relative");  // not absolute: ignored, as the standard says
    EXPECT_EQ(activationFile(env),
              "/home/u/.local/share/dbus-1/services/kv_AdrBridge.clsAdrList.service");
}

TEST(Activation, RegisterWritesNameAndExecAndUnregisterRemovesIt) {
    test::TempDir dir;
    MapEnvironment env(std::map<std::string, std::string>{{"XDG_DATA_HOME", dir.path().string()}});
    registerServer(env, "/opt/adr bridge/adrbridge-server");
    EXPECT_EQ(read(activationFile(env)),
              "[D-BUS Service]\nName=kv_AdrBridge.clsAdrList\n"
              "Exec=\"/opt/adr bridge/adrbridge-server\"\n");
    registerServer(env, "/usr/bin/adrbridge-server");  // again: replaced
    EXPECT_EQ(read(activationFile(env)),
              "[D-BUS Service]\nName=kv_AdrBridge.clsAdrList\nExec=/usr/bin/adrbridge-server\n");
    EXPECT_TRUE(unregisterServer(env));
    EXPECT_FALSE(std::filesystem::exists(activationFile(env)));
    EXPECT_FALSE(unregisterServer(env));
    EXPECT_THROW(registerServer(env, "adrbridge-server"), std::runtime_error);
}

}  // namespace
}  // namespace adr::bus
