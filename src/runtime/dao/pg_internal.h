#pragma once
// What the server engine's objects share: the session and the columns of
// tables read whole.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/dao/dao.h"
#include "runtime/dao/pg_session.h"

namespace adr::dao {

struct PgColumn {
    std::string name;  // as the server spells it
    bool binary = false;
};

struct PgContext {
    explicit PgContext(PgSettings s) : session(std::move(s)) {}
    PgSession session;
    // "schema.table" -> its columns, for SELECT * of a table with binary
    // columns, whose values are read only when asked for.
    std::unordered_map<std::string, std::vector<PgColumn>> columns;
};

// One open server database, as its recordsets see it.
struct PgTarget {
    std::shared_ptr<PgContext> ctx;
    std::string schema;
    std::shared_ptr<bool> open;  // false once the database is closed
    void check() const;          // 3420 once closed
};

// schema.table, both quoted.
std::string pgQualified(const std::string& schema, TextView table);

std::unique_ptr<Recordset> openPgRecordset(const PgTarget& t, TextView source, int32_t type);

}  // namespace adr::dao
