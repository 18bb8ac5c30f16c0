#pragma once
// What an upgrade did, for the debug log and the command line.

#include <cstdint>
#include <optional>
#include <vector>

#include "text/text.h"

namespace adr {

// The answers of StrukturAbholen.
namespace structure {
inline constexpr int16_t kPresent = -1;
inline constexpr int16_t kCopied = 1;
inline constexpr int16_t kCopyFailed = 0;
}  // namespace structure

struct AdrUpgradeReport {
    bool skipped = false;     // remembered path, or not a local installation
    bool unopenable = false;  // the database could not be opened
    bool current = false;     // "BIC" was there: nothing else was looked at
    std::vector<Text> added, widened, relaxed;
    // Columns a widening left as they were, each with the reason
    // ("Telefon1: not a text column"); they do not end the upgrade.
    std::vector<Text> notWidened;
    Text failedColumn;  // the column whose failure ended the upgrade
    Text reason;        // why the upgrade failed
    // What StrukturAbholen answered for the presets database; unset when
    // they were not checked.
    std::optional<int16_t> presets;
};

struct TableMerge {
    Text table;
    int32_t added = 0, refreshed = 0, removed = 0;
};

struct ConfigUpgradeReport {
    bool skipped = false;  // done already in this process
    std::optional<int16_t> fetched;
    bool refreshedFromRelease = false;  // the target held only release rows
    bool replacedUnopenable = false;
    Text versionBefore, versionAfter;
    bool merged = false;
    std::vector<TableMerge> tables;
    // The release's file was not copied over the target, as another program
    // had it open: the target was merged instead.
    bool inUseMerged = false;
    Text reason;  // why the upgrade failed
};

// One line each, in English, for people reading a log or a terminal.
std::vector<Text> describe(const AdrUpgradeReport& r);
std::vector<Text> describe(const ConfigUpgradeReport& r);

}  // namespace adr
