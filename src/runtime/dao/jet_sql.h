#pragma once
// The Jet SQL reader: turns the Jet dialect the system issues into SQLite
// statements (or, for DDL and the forms SQLite lacks, into a description the
// library carries out itself). It works on tokens, so a quote, bracket or
// keyword inside a literal never changes how a statement is read. What it does
// not know is refused with a Jet syntax error number before anything runs.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/dao/dao.h"
#include "text/text.h"
#include "text/variant.h"

namespace adr::dao {

struct JetToken {
    enum Kind { Word, Name, String, Number, Date, Symbol } kind;
    Text text;  // Name: without brackets; String: the value; Date: between the #
};

// Throws the given syntax error number for text that cannot be tokenized.
std::vector<JetToken> tokenizeJet(TextView sql, int32_t syntaxNumber);

struct JetStatement {
    enum class Kind {
        Select,
        Action,  // INSERT, UPDATE, DELETE
        SelectInto,
        CreateTable,
        CreateIndex,
        DropTable,
        DropIndex,
        AlterColumn,
        AddColumn,
        DropColumn,
    };
    Kind kind = Kind::Select;
    int32_t syntaxNumber = 3075;  // the number a failure to parse in SQLite carries
    std::string sql;              // SQLite text (Select, Action, SelectInto: the SELECT)
    std::vector<Variant> params;  // the values of ?1, ?2, ... in sql (and sqlWithRowid)
    Text table;                   // the table a statement changes or, for Select, reads
    Text inPath;                  // SelectInto: the file of IN '...'
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;  // CreateTable: primary key and unique constraints
    IndexDef index;                 // CreateIndex, DropIndex (name)
    Text column;                    // DropColumn
    // Select from one table without grouping: the same query with the row id
    // in front, so rows can be written back.
    std::string sqlWithRowid;
};

JetStatement readJetSql(TextView sql);

// A Jet expression (criteria of FindFirst, a WHERE part) as SQLite text.
std::string translateJetExpression(TextView expr);

// The SQLite text of a token range.
// With params, literal values become parameters ?1, ?2, ... appended there.
std::string emitTokens(const std::vector<JetToken>& t, size_t from, size_t to,
                       std::vector<Variant>* params = nullptr);

// A Jet default-value expression as an SQLite literal; empty when it is none
// that SQLite can hold as a column default.
std::string defaultLiteral(TextView jetExpr);

// The Jet date of #...# (month first); throws 3075 when it is none.
double parseJetDate(TextView inside);

}  // namespace adr::dao
