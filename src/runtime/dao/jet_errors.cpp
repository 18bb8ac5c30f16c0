#include "runtime/dao/jet_errors.h"

#include "text/convert.h"

namespace adr::dao {

Text jetDescription(int32_t number, TextView detail) {
    const Text d(detail);
    switch (number) {
        case jet::kTableExists:
            return u"Table '" + d + u"' already exists.";
        case jet::kNoCurrentRecord:
            return u"No current record.";
        case jet::kDuplicateKey:
            return u"The changes you requested to the table were not successful because they "
                   u"would create duplicate values in the index, primary key, or relationship.";
        case jet::kFileNotFound:
            return u"Could not find file '" + d + u"'.";
        case jet::kNotValidPassword:
            return u"Not a valid password.";
        case jet::kInUse:
            return u"Could not use '" + d + u"'; file already in use.";
        case jet::kUpdateWithoutEdit:
            return u"Update or CancelUpdate without AddNew or Edit.";
        case jet::kTooFewParameters:
            return u"Too few parameters. Unknown name: " + d + u".";
        case jet::kUndefinedFunction:
            return u"Undefined function '" + d + u"' in expression.";
        case jet::kSyntaxExpression:
            return u"Syntax error (missing operator) in query expression '" + d + u"'.";
        case jet::kNoInputTable:
            return u"The database engine cannot find the input table or query '" + d + u"'.";
        case jet::kInvalidStatement:
            return u"Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', "
                   u"'SELECT', or 'UPDATE'.";
        case jet::kSyntaxFrom:
            return u"Syntax error in FROM clause.";
        case jet::kSyntaxInsert:
            return u"Syntax error in INSERT INTO statement.";
        case jet::kSyntaxUpdate:
            return u"Syntax error in UPDATE statement.";
        case jet::kFieldTooSmall:
            return u"The field is too small to accept the amount of data you attempted to add.";
        case jet::kFieldNotUpdatable:
            return u"Field '" + d + u"' cannot be updated.";
        case jet::kDuplicateField:
            return u"Cannot define field '" + d + u"' more than once.";
        case jet::kDatabaseExists:
            return u"Database '" + d + u"' already exists.";
        case jet::kLocked:
            return u"Could not update; currently locked.";
        case jet::kInvalidOperation:
            return u"Invalid operation.";
        case jet::kItemNotFound:
            return u"Item not found in this collection.";
        case jet::kFieldInIndex:
            return u"Cannot delete field '" + d + u"'; it is part of one or more indexes.";
        case jet::kPrimaryExists:
            return u"Primary key already exists.";
        case jet::kIndexExists:
            return u"Index '" + d + u"' already exists.";
        case jet::kSyntaxCreateTable:
            return u"Syntax error in CREATE TABLE statement.";
        case jet::kSyntaxAlterTable:
            return u"Syntax error in ALTER TABLE statement.";
        case jet::kSyntaxDrop:
            return u"Syntax error in DROP TABLE or DROP INDEX.";
        case jet::kRequired:
            return u"You must enter a value in the '" + d + u"' field.";
        case jet::kZeroLength:
            return u"Field '" + d + u"' cannot be a zero-length string.";
        case jet::kNotADatabase:
            return u"Unrecognized database format '" + d + u"'.";
        case jet::kExclusive:
            return u"You attempted to open a database that is already opened exclusively by "
                   u"another user ('" +
                   d + u"').";
        case jet::kObjectClosed:
            return u"Object invalid or no longer set.";
        case jet::kConversion:
            return u"Data type conversion error.";
        case jet::kTypeMismatch:
            return u"Data type mismatch in criteria expression.";
        default:
            return d.empty() ? u"Database engine error." : d;
    }
}

Error jetError(int32_t number, TextView detail) {
    return Error(number, jetDescription(number, detail), u"DAO.Database");
}

}  // namespace adr::dao
