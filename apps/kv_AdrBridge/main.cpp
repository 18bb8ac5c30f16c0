// kv_AdrBridge.exe: clsAdrList as a local COM automation server (ProgID
// kv_AdrBridge.clsAdrList), its type library embedded as resource 1.
//
//   kv_AdrBridge /RegServer     register the server and its type library
//   kv_AdrBridge /UnregServer   remove that registration
//   kv_AdrBridge /Embedding     serve (how COM starts it); also without argument
//   kv_AdrBridge /Version       print "kv_AdrBridge <version>"
//
// Switches may begin with "/" or "-", in any letter case. Ends when its last
// object is released, or when no client came within ADRBRIDGE_SERVER_IDLE_MS.

#include <algorithm>
#include <iostream>
#include <string>

#include "com/win32_com_server.h"
#include "db/language_translation.h"
#include "messages/translate.h"
#include "platform/program_arguments.h"
#include "platform/system_platform.h"
#include "runtime/process_state.h"
#include "runtime/suite_settings.h"
#include "server/version.h"
#include "text/convert.h"
#include "text/error.h"
#include "text/host_path.h"
#include "upgrade/database_upgrades.h"

namespace {

// The switch without its "/" or "-", in lower case; empty for none.
std::string switchOf(const std::string& arg) {
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return arg.empty() ? "" : "?";
    std::string s = arg.substr(1);
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

int serve(adr::ProcessEnvironment& env) {
    const auto host = adr::makeSystemPlatform(env);
    adr::EnvSuiteSettings settings(env);
    adr::ProcessState st(host->platform(), settings);
    st.executablePath = adr::fromHostPath(adr::currentExecutablePath());
    adr::installTranslation(st);
    adr::SuiteDatabaseUpgrades upgrades;
    const int code =
        adr::com::runComServer(st, upgrades, adr::com::ComServerSettings::fromEnvironment(env));
    adr::TrtClose(st, /*bCloseTranslator=*/true);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    adr::writeStandardStreamsAsBytes();
    const std::vector<std::string> args = adr::programArguments(argc, argv);
    const std::string sw = args.size() > 1 ? switchOf(args[1]) : "";
    adr::ProcessEnvironment env;
    try {
        if (args.size() > 2 || (sw != "" && sw != "regserver" && sw != "unregserver" &&
                                sw != "embedding" && sw != "version")) {
            std::cerr
                << "usage: kv_AdrBridge [/RegServer | /UnregServer | /Embedding | /Version]\n";
            return 2;
        }
        if (sw == "version") {
            std::cout << "kv_AdrBridge " << adr::programVersion() << "\n";
            return 0;
        }
        if (sw == "regserver") {
            adr::com::registerComServer(adr::currentExecutablePath());
            std::cout << "registered: kv_AdrBridge.clsAdrList\n";
            return 0;
        }
        if (sw == "unregserver") {
            adr::com::unregisterComServer();
            std::cout << "unregistered: kv_AdrBridge.clsAdrList\n";
            return 0;
        }
        return serve(env);
    } catch (const adr::Error& e) {
        std::cerr << "kv_AdrBridge: " << adr::toUtf8(e.description()) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "kv_AdrBridge: " << e.what() << "\n";
    }
    return 1;
}
