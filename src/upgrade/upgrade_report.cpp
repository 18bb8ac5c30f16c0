#include "upgrade/upgrade_report.h"

#include "text/number.h"

namespace adr {
namespace {

Text joined(const std::vector<Text>& names) {
    Text out;
    for (const Text& n : names) out += (out.empty() ? u"" : u", ") + n;
    return out;
}

Text presetsText(int16_t fetched) {
    switch (fetched) {
        case structure::kCopied:
            return u"presets database copied from its structure file";
        case structure::kPresent:
            return u"presets database checked";
        default:
            return u"presets database could not be copied";
    }
}

}  // namespace

std::vector<Text> describe(const AdrUpgradeReport& r) {
    std::vector<Text> out;
    if (r.skipped) out.push_back(u"address database: nothing to do in this process");
    if (r.unopenable) out.push_back(u"address database: could not be opened");
    if (r.current) out.push_back(u"address database: current (column BIC present)");
    if (!r.added.empty()) out.push_back(u"columns added: " + joined(r.added));
    if (!r.widened.empty()) out.push_back(u"columns widened to 50: " + joined(r.widened));
    for (const Text& n : r.notWidened) out.push_back(u"column not widened: " + n);
    if (!r.relaxed.empty()) out.push_back(u"columns taking empty strings: " + joined(r.relaxed));
    if (!r.failedColumn.empty())
        out.push_back(u"failed at column " + r.failedColumn + u": tried again next time");
    if (!r.reason.empty()) out.push_back(u"failed: " + r.reason);
    if (r.presets) out.push_back(presetsText(*r.presets));
    if (out.empty()) out.push_back(u"address database: every column in place");
    return out;
}

std::vector<Text> describe(const ConfigUpgradeReport& r) {
    std::vector<Text> out;
    if (r.skipped) out.push_back(u"configuration database: done already in this process");
    if (r.fetched == structure::kCopied)
        out.push_back(u"configuration database copied from the structure file");
    if (r.fetched == structure::kCopyFailed)
        out.push_back(u"configuration database missing and not copied");
    if (r.refreshedFromRelease)
        out.push_back(u"configuration database held only release rows: replaced by the release's");
    if (r.inUseMerged)
        out.push_back(
            u"configuration database held only release rows but is open in another program: "
            u"merged instead of replaced");
    if (r.replacedUnopenable) out.push_back(u"unopenable configuration database replaced");
    if (!r.versionBefore.empty() || !r.versionAfter.empty())
        out.push_back(u"version before: " + r.versionBefore + u", after: " +
                      (r.merged && !r.versionAfter.empty() ? r.versionAfter : r.versionBefore));
    for (const TableMerge& t : r.tables)
        out.push_back(t.table + u": " + intToText(t.added) + u" added, " + intToText(t.refreshed) +
                      u" refreshed, " + intToText(t.removed) + u" removed");
    if (!r.merged && !r.skipped && r.fetched == structure::kPresent && r.reason.empty())
        out.push_back(u"no merge: the release is not newer");
    if (!r.reason.empty()) out.push_back(u"failed: " + r.reason);
    return out;
}

}  // namespace adr
