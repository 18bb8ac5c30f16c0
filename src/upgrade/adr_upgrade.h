#pragma once
// Table "ADR" of the address database brought up to the layout the address
// list expects, the presets database beside the system files, and the copy
// of an empty structure database that both upgrades use.

#include <cstdint>

#include "runtime/process_state.h"
#include "text/text.h"
#include "upgrade/upgrade_report.h"

namespace adr {

// Adds missing columns, widens narrow ones and lets "Farbkennung" take empty
// strings. path "" becomes the default address database (written back).
// force forgets the last upgraded path; thorough looks at every step even
// when "BIC" is there, and shows the failure box. false only when a step's
// failure ended the upgrade (tried again next call). Never throws.
bool AdrTab_Konvertierung(ProcessState& st, Text& path, Text& unused, bool force, bool thorough,
                          AdrUpgradeReport* report = nullptr);

// "AdrVorgabe.KV3DB" of the system folder: copied from its structure file
// when missing, else given its primary key on "Kategorien"."ID". true when
// it is usable. Never throws.
bool AdrVorgabe_Pruefen(ProcessState& st, bool showMessages,
                        std::optional<int16_t>* fetched = nullptr);

// Copies the structure file of that name (its folder is ignored) from the
// structures folder to targetPath unless targetPath exists: structure::
// kPresent, kCopied or kCopyFailed. Never throws.
int16_t StrukturAbholen(ProcessState& st, TextView targetPath, TextView structureFileName);

// Whether the database file has no write bit (Windows' read-only attribute):
// an upgrade leaves it as it is, also when run by root, whom the file system
// would let write it. false when it cannot be told.
bool IsReadOnlyFile(ProcessState& st, TextView path);

}  // namespace adr
