#pragma once
// The configuration database "KV_CONFIG.KV3DB" of the system folder: made
// from the release's structure file when missing, and given the release's
// rows of "FlexConfig", its default profiles and its settings when the
// release is newer.

#include "runtime/process_state.h"
#include "text/text.h"
#include "upgrade/upgrade_report.h"

namespace adr {

// checkVersion: merge only when the target's version text sorts before the
// release's. version: the release's version; read from the structure file
// when empty (and handed back). force: check again although done. Every row
// the merge writes and the new version text are written in one transaction,
// so a failed or killed merge leaves the target as it was and the next call
// does the whole merge. false when a failure (or a structure file older than
// 2013) was met; the next call tries again. Never throws.
bool KV_CONFIG_Konvertierung(ProcessState& st, bool checkVersion, Text& version, bool force,
                             bool replaceUnopenable, ConfigUpgradeReport* report = nullptr);

// Whether the target holds nothing of its own: each of its rows (the version
// row aside) is a row of the release in every value, and no setting has a
// "Username". Such a target can be replaced by the release's file without
// losing anything. false when either cannot be read.
bool holdsOnlyReleaseRows(ProcessState& st, TextView target, TextView release);

}  // namespace adr
