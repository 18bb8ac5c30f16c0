/*
 * Looks up and creates table indexes. IsIndexInTab compares names without regard to case and
 * treats any failure while reading as not found. AddIndextoTab acts only when the server kind
 * setting is 1; it checks the caller's connection first, then closes it, appends the index on an
 * exclusive connection and reopens the caller's connection non-exclusively.
 */
#include "config/local_exists.h"
#include "db/connection.h"
#include "db/table_def.h"
#include "text/error.h"
#include "text/strings.h"

namespace adr {

bool IsIndexInTab(ProcessState&, dao::Database* db, TextView table, TextView index, Text& fields,
                  bool& primary, bool& unique) {
    if (!db) return false;
    bool found = false;
    skip([&] {
        const Text wanted = upper(index);
        // The first match wins; when nothing matches, the out arguments keep their previous
        // values.
        for (const dao::IndexDef& ix : db->tableDef(table)->indexes()) {
            if (upper(ix.name) != wanted) continue;
            fields = ix.fields;
            primary = ix.primary;
            unique = ix.unique;
            found = true;
            return;
        }
    });
    return found;
}

bool AddIndextoTab(ProcessState& st, TextView path, TextView table, TextView index, TextView fields,
                   bool primary, bool unique, bool ignoreNulls,
                   std::shared_ptr<dao::Database>& db) {
    // Indexes are only made on a local installation, as the whole address upgrade.
    int32_t kind = 0;
    // A failed read of the setting counts the same as a kind other than 1.
    if (skip([&] { kind = st.settings.serverKind(); }) || kind != 1) return false;

    Text foundFields;
    bool foundPrimary = false;
    bool foundUnique = false;
    bool closedCallers = false;
    if (db) {
        if (IsIndexInTab(st, db.get(), table, index, foundFields, foundPrimary, foundUnique))
            return true;
        CloseDb(st, db);
        closedCallers = true;
    } else if (!existsOnDisk(st, path)) {
        return false;
    }

    std::shared_ptr<dao::Database> exclusive;
    bool result = false;
    try {
        exclusive = OpenDb(st, path, true, Variant(false));
        if (!exclusive) throw Error(err::kObjectNotSet);
        dao::IndexDef ix;
        ix.name = Text(index);
        ix.fields = Text(fields);
        ix.primary = primary;
        ix.unique = unique;
        ix.ignoreNulls = ignoreNulls;
        exclusive->tableDef(table)->appendIndex(ix);
        CloseDb(st, exclusive);
        result = true;
        // The caller's connection is reopened only when this call closed it.
        if (closedCallers) {
            db = OpenDb(st, path, false, Variant(false));
            if (!db) throw Error(err::kObjectNotSet);
        }
    } catch (...) {
        // An index that exists under that name already counts as success.
        if (exclusive) {
            // When the exclusive open itself failed, exclusive is null and result stays false.
            result = IsIndexInTab(st, exclusive.get(), table, index, foundFields, foundPrimary,
                                  foundUnique);
            CloseDb(st, exclusive);
        }
    }
    return result;
}

}  // namespace adr
