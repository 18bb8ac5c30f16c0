// adrpost.exe: our post office (ProgID AdrBridge.kv_Post), where the suite's
// kv_Post is not installed. Its type library is embedded as resource 1.
//
//   adrpost /RegServer     register the post office and its type library
//   adrpost /UnregServer   remove that registration
//   adrpost /Embedding     serve (how COM starts it); also without argument
//   adrpost /Version       print "adrpost <version>"
//
// Ends when its last object is released, or when no client came within
// ADRBRIDGE_SERVER_IDLE_MS.

#include <algorithm>
#include <iostream>
#include <string>

#include "com/win32_post_office_object.h"
#include "platform/program_arguments.h"
#include "platform/system_platform.h"
#include "server/server_settings.h"
#include "server/version.h"
#include "text/convert.h"
#include "text/error.h"

int main(int argc, char** argv) {
    adr::writeStandardStreamsAsBytes();
    const std::vector<std::string> args = adr::programArguments(argc, argv);
    std::string sw = args.size() > 1 ? args[1] : "";
    if (!sw.empty() && (sw[0] == '/' || sw[0] == '-')) sw.erase(0, 1);
    std::transform(sw.begin(), sw.end(), sw.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    try {
        if (args.size() > 2 || (sw != "" && sw != "regserver" && sw != "unregserver" &&
                                sw != "embedding" && sw != "version")) {
            std::cerr << "usage: adrpost [/RegServer | /UnregServer | /Embedding | /Version]\n";
            return 2;
        }
        if (sw == "version") {
            std::cout << "adrpost " << adr::programVersion() << "\n";
        } else if (sw == "regserver") {
            adr::com::registerPostOffice(adr::currentExecutablePath());
            std::cout << "registered: AdrBridge.kv_Post\n";
        } else if (sw == "unregserver") {
            adr::com::unregisterPostOffice();
            std::cout << "unregistered: AdrBridge.kv_Post\n";
        } else {
            adr::ProcessEnvironment env;
            adr::com::runPostOffice(
                adr::msSetting(env, "ADRBRIDGE_SERVER_IDLE_MS", std::chrono::milliseconds(30000)),
                adr::countSetting(env, "ADRBRIDGE_MAX_SINKS_PER_OBJECT", 100));
        }
        return 0;
    } catch (const adr::Error& e) {
        std::cerr << "adrpost: " << adr::toUtf8(e.description()) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "adrpost: " << e.what() << "\n";
    }
    return 1;
}
