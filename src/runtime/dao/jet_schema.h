#pragma once
// Table structure with Jet's properties on an SQLite file. SQLite keeps the
// columns and indexes; a hidden table beside them keeps what SQLite has no
// place for (type code, size, allow-zero-length, required, default value,
// attributes; index names per table, primary, ignore-nulls). Every change of
// structure goes through here, inside one savepoint, so the two never drift
// apart and a failed change leaves the file as it was. Jet's field rules
// (size, zero-length, required) are enforced by triggers made from the
// properties, so SQL statements and recordsets obey them alike.

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/dao/dao.h"
#include "text/variant.h"

namespace adr::dao {

inline constexpr const char* kFieldsTable = "_adr_fields";
inline constexpr const char* kIndexesTable = "_adr_indexes";
inline constexpr const char* kMetaTable = "_adr_meta";

class Schema {
  public:
    // schema: "main" or the name of an attached database.
    explicit Schema(sqlite3* db, std::string schema = "main");

    // Creates the hidden tables when missing (a writable connection).
    void ensureMeta();
    bool hasMeta() const;

    std::vector<Text> tableNames() const;
    // The stored spelling of a table name found without regard to letter case.
    std::optional<Text> findTable(TextView name) const;
    // As findTable; throws errorNumber (3265 or 3078) when missing.
    Text requireTable(TextView name, int32_t errorNumber) const;

    std::vector<FieldDef> fields(const Text& table) const;
    std::optional<FieldDef> findField(const Text& table, TextView name) const;
    std::vector<IndexDef> indexes(const Text& table) const;

    void createTable(const Text& table, const std::vector<FieldDef>& fields,
                     const std::vector<IndexDef>& indexes);
    void dropTable(const Text& table);
    void appendField(const Text& table, FieldDef f);
    void deleteField(const Text& table, TextView name);
    void renameField(const Text& table, TextView from, TextView to);
    // Changes type and size of a column by rebuilding the table; rows,
    // other columns, indexes and properties stay. Refuses (3163) to cut text.
    void alterColumn(const Text& table, const FieldDef& f);
    void appendIndex(const Text& table, const IndexDef& ix);
    void dropIndex(const Text& table, TextView name);

    // Column declaration for a field: storage class, collation, default.
    static std::string declaration(const FieldDef& f);

  private:
    void dropGuards(const Text& table);
    void refreshGuards(const Text& table);
    void writeFieldMeta(const Text& table, const FieldDef& f);
    std::string q(const Text& name) const;  // schema-qualified quoted name
    std::string qs() const;                 // quoted schema

    sqlite3* db_;
    std::string schema_;
};

// A stored value as the Variant kind of its type code.
Variant asJetValue(const Variant& raw, int32_t typeCode);
// A value about to be stored in a field: converted to the field's kind, with
// Jet's checks (3421 conversion, 3163 too long for the field).
Variant toStorage(const Variant& v, const FieldDef& f);
bool isTextType(int32_t typeCode);

}  // namespace adr::dao
