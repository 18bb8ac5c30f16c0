#include <cstdlib>

#include "db/connection.h"
#include "db/sql.h"
#include "db/sql_quote.h"
#include "db/table_def.h"
#include "messages/error_report.h"
#include "messages/translate.h"
#include "text/error.h"
#include "text/number.h"

namespace adr {

namespace {

// The failure rule of adding a column: the first failure lets pending window
// messages run twice and tries the step again; any later one ends the call
// (silent) or asks the user, whose Retry starts the count afresh.
class AddFieldSteps {
  public:
    AddFieldSteps(ProcessState& st, TextView path, TextView column, bool silent)
        : st_(st), path_(path), column_(column), silent_(silent) {}

    template <class Step>
    bool run(Step&& step) {
        for (;;) {
            try {
                step();
                return true;
            } catch (...) {
                std::optional<Error> pending = toError(std::current_exception());
                last_ = pending;
                if (++failures_ == 1) {
                    skip([&] { st_.platform.loop.pump(); });
                    skip([&] { st_.platform.loop.pump(); });
                    continue;
                }
                if (silent_) return false;
                const Text text = u"\nDatei: " + Text(path_) + u"\n" +
                                  TRT(st_, u"beim Erweitern der Tabelle um Feld: ") + Text(column_);
                if (ShowError(st_, pending, text, u"", false, 0) != 4) return false;
                failures_ = 0;
            }
        }
    }

    // The failure that ended the call.
    const std::optional<Error>& last() const { return last_; }

  private:
    ProcessState& st_;
    TextView path_;
    TextView column_;
    bool silent_;
    int failures_ = 0;
    std::optional<Error> last_;
};

dao::FieldDef newField(TextView column, int32_t typeCode, int16_t length) {
    dao::FieldDef f;
    f.name = Text(column);
    f.type = typeCode;
    if (length > 0) {
        f.size = length;
    } else if (length == 0) {
        if (typeCode == dao::type::kMemo) {
            f.allowZeroLength = true;
            f.required = false;
        }
    } else if (typeCode == dao::type::kText) {
        f.size = std::abs(length);
        f.allowZeroLength = true;
        f.required = false;
    } else {
        // A negative length only has a meaning for text columns.
        throw Error(err::kInvalidProcedureCall);
    }
    return f;
}

}  // namespace

void AddFieldtoTab(ProcessState& st, TextView path, TextView table, TextView column,
                   int32_t typeCode, int16_t length, int16_t& result, bool silent,
                   const std::optional<Variant>& defaultValue, std::optional<Error>* failure) {
    if (failure) failure->reset();
    std::shared_ptr<dao::Database> db = OpenDb(st, path);
    if (!db) {
        result = addfield::kFailed;
        if (failure) *failure = Error(err::kJetInUse, u"the database could not be opened");
        return;
    }
    std::unique_ptr<dao::Recordset> rs;
    AddFieldSteps steps(st, path, column, silent);
    const auto fail = [&] {
        result = addfield::kFailed;
        if (failure) *failure = steps.last();
        CloseRs(st, rs);
        CloseDb(st, db);
    };

    bool present = false;
    if (!steps.run([&] {
            if (!rs) rs = db->openRecordset(table, dao::kOpenTable);
            present = IsFieldInTab_Quick(st, column, rs, path, table, db);
        }))
        return fail();
    if (present) {
        CloseRs(st, rs);
        result = addfield::kPresent;
        CloseDb(st, db);
        return;
    }

    dao::FieldDef field;
    if (!steps.run([&] {
            field = newField(column, typeCode, length);
            if (defaultValue) {
                field.defaultValue = defaultValue->toText();
                // Checked before the column is added: the default goes into SQL later.
                QuoteName(table);
                QuoteName(column);
            }
        }))
        return fail();

    // Adding a column needs a moment without read locks.
    CloseRs(st, rs);
    FreeLocks(st);
    skip([&] { st.platform.loop.pump(); });
    FreeLocks(st);

    if (!steps.run([&] { db->tableDef(table)->appendField(field); })) return fail();
    result = addfield::kAdded;

    if (defaultValue && !defaultValue->toText().empty()) {
        // The rows that existed before get the default too, as the text
        // it is written as; triggers another program stored stay silent.
        if (!steps.run([&] {
                db->tableDef(table)->fillField(column, Variant(defaultValue->toText()),
                                               /*onlyNull=*/false);
            }))
            return fail();
    }
    CloseDb(st, db);
}

}  // namespace adr
