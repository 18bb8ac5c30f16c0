#pragma once
// Changing a table's layout while nobody else uses the database: adding a
// column, widening a text column, looking up a column or an index and creating
// an index. Each opens its own connection by path, so that no caller keeps a
// table definition open while it changes.

#include <cstdint>
#include <memory>
#include <optional>

#include "runtime/dao/dao.h"
#include "runtime/process_state.h"
#include "text/error.h"
#include "text/text.h"
#include "text/variant.h"

namespace adr {

// Result codes of AddFieldtoTab.
namespace addfield {
inline constexpr int16_t kAdded = 0;
inline constexpr int16_t kFailed = 1;
inline constexpr int16_t kPresent = 2;
}  // namespace addfield

// The name the widened column is built under before it takes the old one's place.
inline constexpr char16_t kTempColumn[] = u"B_temp";

// Adds a column. length > 0 is the size; 0 lets a memo accept empty strings;
// < 0 on a text column is that size with empty strings allowed (on other types
// it is refused). A non-empty default value is also given to every existing
// row (triggers another program stored on the table stay silent). A failing
// step is tried again once; after that the error dialog offers Retry unless
// silent. result: 0 added, 1 failed (failure, when given, tells why), 2
// already present.
void AddFieldtoTab(ProcessState& st, TextView path, TextView table, TextView column,
                   int32_t typeCode, int16_t length, int16_t& result, bool silent,
                   const std::optional<Variant>& defaultValue = std::nullopt,
                   std::optional<Error>* failure = nullptr);

// What a widening did, for a caller that reports it: changed when the column
// has the new size by this call; reason says why it failed.
struct WidenOutcome {
    bool changed = false;
    Text reason;
};

// Gives a text column a new size (and the allow-empty and default properties)
// by building it anew as "B_temp", copying every row and swapping the two.
// Never loses data: when any step fails, the values stay in the column under
// its old name, or, only when that column is gone, in "B_temp"; the next run
// then gives them their name back. A leftover "B_temp" is dropped only when it
// holds nothing but copies or empty values. true when the column was widened
// or needed no change (not text, missing, size already right); false when it
// could not be opened exclusively or a step failed. The copy into "B_temp"
// leaves the triggers another program stored on the table silent; a view or
// trigger that uses the column keeps it (false, with the reason).
bool ChangeFieldsize_And_Attribut(ProcessState& st, TextView path, TextView table, TextView column,
                                  int16_t newSize, const Variant& allowEmpty,
                                  const std::optional<Variant>& defaultValue = std::nullopt,
                                  bool useSql = false, WidenOutcome* outcome = nullptr);

// Whether the column exists: looked up in rs when given, else in a table
// recordset opened on db (or on path, read-only, when db is null too); what is
// opened here is closed again, what the caller gave stays open.
bool IsFieldInTab_Quick(ProcessState& st, TextView column, std::unique_ptr<dao::Recordset>& rs,
                        TextView path, TextView table,
                        const std::shared_ptr<dao::Database>& db = nullptr);

// Whether an index of that name (without regard to letter case) exists; its
// column list and flags go to the out arguments.
bool IsIndexInTab(ProcessState& st, dao::Database* db, TextView table, TextView index, Text& fields,
                  bool& primary, bool& unique);

// Creates the index on an exclusive connection (local installations only).
// A connection the caller hands in is closed for that and opened again. true
// when the index exists afterwards.
bool AddIndextoTab(ProcessState& st, TextView path, TextView table, TextView index, TextView fields,
                   bool primary, bool unique, bool ignoreNulls, std::shared_ptr<dao::Database>& db);

}  // namespace adr
