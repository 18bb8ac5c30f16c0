#pragma once
// Running SQL on a database and reading values from the result.

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/dao/dao.h"
#include "runtime/process_state.h"
#include "text/text.h"
#include "text/variant.h"

namespace adr {

// One value GetSqlValues reads from the current record.
struct SqlValue {
    Text field;                   // the field's name; "" = not wanted
    Variant* value = nullptr;     // receives the value
    int32_t* typeCode = nullptr;  // optional cache of the field's type code (0 = not yet known)
};

// Runs a query (or opens a table) and reads the wanted fields of its first
// record (its last with stayOnLast). The first field must exist (a missing one
// is error 3265); a later one that the recordset lacks keeps its reset value.
// Returns the record count as the recordset reports it (all rows with
// countAll or stayOnLast), 0 on failure with errNumber set. A failing step is
// tried three times. db may be null: then path is opened read-only and closed
// again. Never throws.
int32_t GetSqlValues(ProcessState& st, const std::shared_ptr<dao::Database>& db, TextView path,
                     TextView sql, const std::vector<SqlValue>& values, int32_t& errNumber,
                     bool stayOnLast = false, bool countAll = false);
// The common single-field lookup.
int32_t GetSqlValues(ProcessState& st, const std::shared_ptr<dao::Database>& db, TextView path,
                     TextView sql, TextView field1, Variant& value1, int32_t& errNumber,
                     bool stayOnLast = false, bool countAll = false);

// Runs one action statement, retrying a failed one once; the number of rows it
// touched, 0 with errNumber set on failure. db may be null: then path is
// opened (exclusively when asked) and closed again. Never throws.
int32_t ExecuteSql(ProcessState& st, TextView path, TextView sql, bool exclusive,
                   const std::shared_ptr<dao::Database>& db, int32_t& errNumber);

// Opens a recordset on an open database; on failure the error dialog offers
// Retry as often as the user wants. True when a recordset came back.
bool OpenRs(ProcessState& st, std::unique_ptr<dao::Recordset>& rs, dao::Database& db,
            TextView source, int32_t rsType = dao::kOpenDynaset, int32_t rsOptions = 0,
            bool reportFlag = false);
// Closes and empties rs, refreshes the engine's cache; always true.
bool CloseRs(ProcessState& st, std::unique_ptr<dao::Recordset>& rs);

// The field's value, with a typed substitute for Null or empty: False for a
// boolean, "" for text, memo and binary types, 0 for everything else.
// typeCode caches the field's type code (0 = not yet known). Throws 3265 when
// field is null.
Variant FieldValue(ProcessState& st, const dao::Field* field, int32_t& typeCode);
// value, or FieldValue's substitute for an empty one of a column of type typeCode.
Variant ValueOrSubstitute(Variant value, int32_t typeCode);

// Text becomes "", every other kind the 16-bit 0.
void ResetValue(Variant& value);

}  // namespace adr
