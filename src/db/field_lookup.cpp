#include "db/connection.h"
#include "db/sql.h"
#include "db/table_def.h"
#include "text/error.h"

namespace adr {

bool IsFieldInTab_Quick(ProcessState& st, TextView column, std::unique_ptr<dao::Recordset>& rs,
                        TextView path, TextView table, const std::shared_ptr<dao::Database>& db) {
    std::shared_ptr<dao::Database> openedDb;
    bool openedRs = false;
    bool found = false;
    skip([&] {
        if (!rs) {
            dao::Database* target = db.get();
            if (!target) {
                openedDb = OpenDb(st, path, /*exclusive=*/false, Variant(true));
                target = openedDb.get();
                if (!target) throw Error(err::kObjectNotSet);
            }
            rs = target->openRecordset(table, dao::kOpenTable);
            openedRs = true;
        }
        found = rs->field(column)->size() >= 0;
    });
    if (openedRs) CloseRs(st, rs);
    if (openedDb) CloseDb(st, openedDb);
    return found;
}

}  // namespace adr
