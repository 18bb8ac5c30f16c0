#pragma once
// The two database upgrades AdrList_Show runs before it starts the address
// list. Callers go through this seam so that the upgrades can be exchanged as
// a whole: SuiteDatabaseUpgrades runs the real ones and writes what they did
// to the debug log; NoDatabaseUpgrades leaves every database as it is.

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

class DatabaseUpgrades {
  public:
    virtual ~DatabaseUpgrades() = default;
    // The configuration database "KV_CONFIG.KV3DB"; true unless a failure was reported.
    virtual bool KV_CONFIG_Konvertierung(ProcessState& st, bool checkVersion, Text& version,
                                         bool force, bool replaceUnopenable) = 0;
    // Table "ADR" of the address database; false only when a step's failure ended it.
    virtual bool AdrTab_Konvertierung(ProcessState& st, Text& path, Text& unused, bool force,
                                      bool thorough) = 0;
};

class NoDatabaseUpgrades : public DatabaseUpgrades {
  public:
    bool KV_CONFIG_Konvertierung(ProcessState&, bool, Text&, bool, bool) override { return true; }
    bool AdrTab_Konvertierung(ProcessState&, Text&, Text&, bool, bool) override { return true; }
};

class SuiteDatabaseUpgrades : public DatabaseUpgrades {
  public:
    bool KV_CONFIG_Konvertierung(ProcessState& st, bool checkVersion, Text& version, bool force,
                                 bool replaceUnopenable) override;
    bool AdrTab_Konvertierung(ProcessState& st, Text& path, Text& unused, bool force,
                              bool thorough) override;
};

}  // namespace adr
