/*
 * Reads field values and record counts through DAO recordsets and runs action statements,
 * reporting every failure as an error number instead of an exception. GetSqlValues opens the
 * database itself when no db is given and drives each recordset step through one StepRunner, so
 * all its steps share one budget of kSqlTries failures. FieldValue and ValueOrSubstitute swap Null
 * or empty values for a typed default from substituteFor. OpenRs lets the error dialog decide on
 * retries, and CloseRs always ends with an engine cache refresh.
 */
#include "db/sql.h"

#include <optional>

#include "config/developer.h"
#include "db/connection.h"
#include "messages/error_report.h"
#include "messages/translate.h"
#include "text/error.h"
#include "text/number.h"

namespace adr {

namespace {

// How often GetSqlValues tries one failing step before it gives up.
constexpr int kSqlTries = 3;

// Ends GetSqlValues with result 0; number 0 when the failure carried none.
struct GiveUp {
    // The error number handed to the caller through errNumber.
    int32_t number;
};

// Runs the steps of one GetSqlValues call, trying a failing step again until
// the call has seen kSqlTries failures.
class StepRunner {
  public:
    // failures_ belongs to the runner, not to one step, so the budget covers the whole call: one
    // failure in recordCount and two in moveLast end the call at the third. A succeeding step
    // returns, and a failing step below the limit is run again from its start.
    template <class Step>
    void run(Step&& step) {
        for (;;) {
            try {
                step();
                return;
            } catch (...) {
                const Error e = toError(std::current_exception());
                // An error without a positive number is not retried and ends the call with
                // errNumber 0.
                if (e.number() <= 0) throw GiveUp{0};
                // The third failure of the call, counting all steps, ends it with that failure's
                // number.
                if (++failures_ >= kSqlTries) throw GiveUp{e.number()};
            }
        }
    }

  private:
    int failures_ = 0;
};

// Chooses the substitute by type code; any code not listed, including 0, gets the 16-bit 0. For
// example kMemo gives "" and kBoolean gives False.
Variant substituteFor(int32_t typeCode) {
    switch (typeCode) {
        case dao::type::kBoolean:
            return Variant(false);
        case dao::type::kBinary:
        case dao::type::kText:
        case dao::type::kLongBinary:
        case dao::type::kMemo:
        case 18:  // fixed-length text
            return Variant(Text());
        default:
            return Variant(int16_t{0});
    }
}

// Only these kinds can have an empty text form; numbers never do.
bool isEmptyValue(const Variant& value) {
    return value.isNull() || value.isEmpty() || (value.isText() && value.text().empty()) ||
           (value.type() == VarType::Bytes && value.bytes().empty());
}

}  // namespace

// Unlike FieldValue, the caller must supply the type code; with 0 an empty value becomes the
// 16-bit 0.
Variant ValueOrSubstitute(Variant value, int32_t typeCode) {
    return isEmptyValue(value) ? substituteFor(typeCode) : std::move(value);
}

int32_t GetSqlValues(ProcessState& st, const std::shared_ptr<dao::Database>& db, TextView path,
                     TextView sql, const std::vector<SqlValue>& values, int32_t& errNumber,
                     bool stayOnLast, bool countAll) {
    // The first two entries are reset even without a field name, later ones only when they name a
    // field, so an unread value never keeps the previous call's content.
    errNumber = 0;
    for (size_t n = 0; n < values.size(); ++n) {
        if (values[n].value && (n < 2 || !values[n].field.empty())) ResetValue(*values[n].value);
    }
    std::shared_ptr<dao::Database> opened;
    std::unique_ptr<dao::Recordset> rs;
    int32_t result = 0;
    StepRunner steps;
    try {
        // OpenDb is asked to raise its errors; the catch turns them into GiveUp at once, outside
        // the step budget.
        if (!db) {
            // The open retries on its own; its error ends the call at once.
            try {
                Variant connect(u";pwd=");
                opened = OpenDb(st, path, /*exclusive=*/false, Variant(int16_t{4}), connect,
                                /*raiseErrors=*/true);
            } catch (...) {
                throw GiveUp{toError(std::current_exception()).number()};
            }
        }
        dao::Database* const target = db ? db.get() : opened.get();
        // A null database or a null recordset counts as a failure like any thrown error and is
        // retried.
        steps.run([&] {
            if (!target) throw Error(err::kObjectNotSet);
            rs = target->openRecordset(sql);
            if (!rs) throw Error(err::kObjectNotSet);
        });
        int32_t count = 0;
        steps.run([&] { count = rs->recordCount(); });
        // With no records no field is read: the values keep their reset state and the call returns
        // 0 with errNumber 0, which is how an empty result differs from a failure.
        if (count > 0) {
            result = count;
            // moveLast makes recordCount cover every row; with countAll alone moveFirst goes back,
            // so the fields are still read from the first record, while stayOnLast reads them from
            // the last.
            if (stayOnLast || countAll) {
                steps.run([&] { rs->moveLast(); });
                steps.run([&] { result = rs->recordCount(); });
                if (!stayOnLast) steps.run([&] { rs->moveFirst(); });
            }
            for (size_t n = 0; n < values.size(); ++n) {
                const SqlValue& v = values[n];
                if (v.field.empty() || !v.value) continue;
                steps.run([&] {
                    int32_t fresh = 0;
                    // Without a caller cache a local 0 is used, so the type is looked up afresh on
                    // every call.
                    int32_t& code = v.typeCode ? *v.typeCode : fresh;
                    // A missing first field throws, is retried like any step and, if it keeps
                    // failing, ends the call with its number; later fields use findField and are
                    // skipped when absent.
                    if (n == 0) {
                        const auto field = rs->field(v.field);  // 3265 when missing
                        *v.value = FieldValue(st, field.get(), code);
                    } else if (const auto field = rs->findField(v.field)) {
                        *v.value = FieldValue(st, field.get(), code);
                    }
                });
            }
        }
        CloseRs(st, rs);
        if (opened) CloseDb(st, opened);
        return result;
    } catch (const GiveUp& g) {
        errNumber = g.number;
        return 0;
    }
}

// No type cache is passed, so an empty value's type is looked up on each call.
int32_t GetSqlValues(ProcessState& st, const std::shared_ptr<dao::Database>& db, TextView path,
                     TextView sql, TextView field1, Variant& value1, int32_t& errNumber,
                     bool stayOnLast, bool countAll) {
    return GetSqlValues(st, db, path, sql, {SqlValue{Text(field1), &value1}}, errNumber, stayOnLast,
                        countAll);
}

int32_t ExecuteSql(ProcessState& st, TextView path, TextView sql, bool exclusive,
                   const std::shared_ptr<dao::Database>& db, int32_t& errNumber) {
    errNumber = 0;
    std::shared_ptr<dao::Database> opened;
    try {
        if (!db) {
            Variant connect(u";pwd=");
            opened = OpenDb(st, path, exclusive, Variant(false), connect, /*raiseErrors=*/true);
            // A null result from OpenDb becomes an error so that the catch reports it.
            if (!opened) throw Error(err::kObjectNotSet);
        }
        dao::Database& target = db ? *db : *opened;
        // The first failure is swallowed and the statement runs once more only when it carried a
        // positive number; a second failure reaches the catch. A failure with no positive number
        // is ignored and recordsAffected is read anyway.
        const auto failed = skip([&] { target.execute(sql); });
        if (failed && failed->number() > 0) target.execute(sql);
        const int32_t result = target.recordsAffected();
        if (opened) CloseDb(st, opened);
        return result;
    } catch (...) {
        // Only a connection opened here is closed; the caller's db stays open on both paths.
        errNumber = toError(std::current_exception()).number();
        if (opened) CloseDb(st, opened);
        return 0;
    }
}

// rs is emptied before each attempt, so a failed attempt never leaves an old recordset behind.
bool OpenRs(ProcessState& st, std::unique_ptr<dao::Recordset>& rs, dao::Database& db,
            TextView source, int32_t rsType, int32_t rsOptions, bool reportFlag) {
    for (;;) {
        rs.reset();
        try {
            rs = db.openRecordset(source, rsType, rsOptions);
            // A null recordset without an exception returns false and shows no dialog.
            return rs != nullptr;
        } catch (...) {
            std::optional<Error> pending = toError(std::current_exception());
            const int32_t answer =
                ShowError(st, pending, u"\n" + TRT(st, u"...beim Öffnen des Recordsets"),
                          u"Datenbankzugriff", reportFlag, 0);
            // Answer 4 opens the recordset again; any other answer gives up.
            if (answer == 4) continue;
            CloseRs(st, rs);
            return false;
        }
    }
}

// Errors from close and from the cache refresh are ignored; an empty rs skips the close but still
// refreshes the cache.
bool CloseRs(ProcessState& st, std::unique_ptr<dao::Recordset>& rs) {
    if (rs) skip([&] { rs->close(); });
    rs.reset();
    skip([&] { SharedEngine(st).idle(dao::kRefreshCache); });
    return true;
}

// A failing read of the value leaves it Empty, which counts as empty and yields the substitute.
Variant FieldValue(ProcessState& st, const dao::Field* field, int32_t& typeCode) {
    if (!field) throw Error(err::kJetItemNotFound);
    Variant value;
    skip([&] { value = field->value(); });
    const bool empty = isEmptyValue(value);
    Variant result;
    const auto failed = skip([&] {
        if (!empty) {
            result = value;
            return;
        }
        // The type code is fetched only for an empty value and only when the cache holds 0; it is
        // written back, so a Null memo field with typeCode 0 leaves typeCode at kMemo and returns
        // "".
        if (typeCode == 0) typeCode = field->typeCode();
        result = substituteFor(typeCode);
    });
    // When the type lookup fails, result stays an unset Variant and the developer message names
    // the field, the error and the raw value.
    if (failed) {
        Text name;
        skip([&] { name = field->name(); });
        DeveloperMessage(st, u"Wenketest - Feld:" + name + u"   Err=" +
                                 intToText(failed->number()) + u"    ToVal(fld.Value)=" +
                                 numberToText(value.toNumber()) + u"    cStr(fld.Value)=" +
                                 value.toText());
    }
    return result;
}

// The kind is taken from the current value, so an Empty or Null value becomes the 16-bit 0.
void ResetValue(Variant& value) {
    value = value.isText() ? Variant(Text()) : Variant(int16_t{0});
}

}  // namespace adr
