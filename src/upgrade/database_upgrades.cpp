#include "upgrade/database_upgrades.h"

#include "config/debug_log.h"
#include "text/error.h"
#include "upgrade/adr_upgrade.h"
#include "upgrade/config_upgrade.h"

namespace adr {
namespace {

void logReport(ProcessState& st, TextView what, bool result, const std::vector<Text>& lines) {
    skip([&] {
        DebugLog(st, Text(what) + (result ? u": True" : u": False"));
        for (const Text& line : lines) DebugLog(st, u"   " + line);
    });
}

}  // namespace

bool SuiteDatabaseUpgrades::KV_CONFIG_Konvertierung(ProcessState& st, bool checkVersion,
                                                    Text& version, bool force,
                                                    bool replaceUnopenable) {
    ConfigUpgradeReport report;
    const bool result =
        adr::KV_CONFIG_Konvertierung(st, checkVersion, version, force, replaceUnopenable, &report);
    logReport(st, u"KV_CONFIG_Konvertierung", result, describe(report));
    return result;
}

bool SuiteDatabaseUpgrades::AdrTab_Konvertierung(ProcessState& st, Text& path, Text& unused,
                                                 bool force, bool thorough) {
    AdrUpgradeReport report;
    const bool result = adr::AdrTab_Konvertierung(st, path, unused, force, thorough, &report);
    logReport(st, u"AdrTab_Konvertierung " + path, result, describe(report));
    return result;
}

}  // namespace adr
