#include <cstdlib>
#include <functional>

#include "config/developer.h"
#include "db/connection.h"
#include "db/hourglass.h"
#include "db/sql.h"
#include "db/sql_quote.h"
#include "db/table_def.h"
#include "text/error.h"
#include "text/number.h"

namespace adr {

namespace {

// How often a step of the swap that leaves the data in one column only, or a
// leftover "B_temp" behind, is tried before the routine gives up on it.
constexpr int kSwapTries = 3;

class Widening {
  public:
    Widening(ProcessState& st, dao::Database& db, TextView table, TextView column)
        : st_(st), db_(db), table_(table), column_(column) {}

    // Shows a failure on developer machines and keeps the first as the
    // reason; true when there was one.
    bool report(const std::optional<Error>& e) {
        if (!e) return false;
        if (reason_.empty()) reason_ = e->description();
        DeveloperMessage(
            st_,
            intToText(e->number()) + u"\r\n" + e->description() + u"\r\nChange Field Size Routine",
            16);
        return true;
    }

    std::optional<dao::FieldDef> find(TextView name) {
        return db_.tableDef(table_)->findField(name);
    }

    // Tries a step a few times, releasing locks and letting messages run between.
    std::optional<Error> insist(const std::function<void()>& step) {
        std::optional<Error> e;
        for (int i = 0; i < kSwapTries; ++i) {
            e = skip(step);
            if (!e) return e;
            FreeLocks(st_);
            skip([&] { st_.platform.loop.pump(); });
        }
        return e;
    }

    // Whether "B_temp" holds no value besides empty ones and those of the column.
    bool onlyCopies() {
        const Text tmp = QuoteName(kTempColumn);
        const Text old = QuoteName(column_);
        return count(u"SELECT COUNT(*) AS n FROM " + QuoteName(table_) + u" WHERE " + tmp +
                     u" IS NOT NULL AND " + tmp + u" <> '' AND (" + old + u" IS NULL OR " + tmp +
                     u" <> " + old + u")") == 0;
    }

    // Every value of the old column must have arrived in "B_temp" unchanged.
    void checkCopy() {
        const Text tmp = QuoteName(kTempColumn);
        const Text old = QuoteName(column_);
        const int32_t lost =
            count(u"SELECT COUNT(*) AS n FROM " + QuoteName(table_) + u" WHERE " + old +
                  u" IS NOT NULL AND (" + tmp + u" IS NULL OR " + tmp + u" <> " + old + u")");
        if (lost != 0) {
            throw Error(err::kJetFieldTooSmall,
                        u"Nicht alle Werte passen in die neue Spalte " + Text(column_) + u".");
        }
    }

    // The two columns as the table holds them now. A run cut short between
    // dropping the old column and renaming "B_temp" left the data in "B_temp"
    // alone: it gets the column's name back first. False when unreadable.
    bool readColumns(std::optional<dao::FieldDef>& old, std::optional<dao::FieldDef>& leftover) {
        if (report(skip([&] {
                old = find(column_);
                leftover = find(kTempColumn);
            })))
            return false;
        if (old || !leftover) return true;
        if (report(insist([&] { db_.tableDef(table_)->renameField(kTempColumn, column_); })))
            return false;
        leftover.reset();
        return !report(skip([&] { old = find(column_); }));
    }

    // A "B_temp" left over from an interrupted run goes when it holds nothing
    // the column lacks (a copy, or no values yet). Holding other values, it is
    // the only home of another column's data and stays untouched: false.
    bool disposeLeftover() {
        bool disposable = false;
        const auto e = skip([&] { disposable = onlyCopies(); });
        if (!disposable) {
            report(e ? e
                     : Error(err::kJetDuplicateField,
                             u"B_temp enthält Werte, die nirgends sonst stehen; "
                             u"die Spalte bleibt erhalten."));
            return false;
        }
        skip([&] { db_.tableDef(table_)->deleteField(kTempColumn); });
        return true;
    }

    // "B_temp" with the new size and attributes, holding a checked copy of
    // every value of the column.
    std::optional<Error> copyIntoTemp(int32_t size, bool allowEmpty,
                                      const std::optional<Variant>& defaultValue) {
        std::optional<Error> failed = skip([&] {
            dao::FieldDef tmp;
            tmp.name = kTempColumn;
            tmp.type = dao::type::kText;
            tmp.size = size;
            tmp.allowZeroLength = allowEmpty;
            if (allowEmpty) {
                tmp.defaultValue = u"\"\"";
                tmp.required = false;
            } else {
                tmp.required = true;
            }
            if (defaultValue) tmp.defaultValue = defaultValue->toText();
            db_.tableDef(table_)->appendField(tmp);
        });
        if (report(failed)) return failed;
        failed = skip([&] {
            db_.tableDef(table_)->copyField(column_, kTempColumn);
            checkCopy();
        });
        if (failed && failed->number() == err::kJetFieldTooSmall) {
            // A value longer than the new size: another program wrote it
            // past the column's own rule. The row is named, so it can be fixed.
            skip([&] { reason_ = tooLong(size); });
        }
        report(failed);
        return failed;
    }

    // Why the swap failed; empty when it did not or nothing was said.
    const Text& reason() const { return reason_; }
    void setReason(Text r) { reason_ = std::move(r); }

    // The old column goes and "B_temp" takes its name. True when that ended well.
    bool swapIn() {
        std::optional<dao::FieldDef> tmp;
        skip([&] { tmp = find(kTempColumn); });
        if (!tmp) return false;
        // A view or a trigger of the file that uses the column keeps it.
        if (auto e = skip([&] { db_.tableDef(table_)->deleteField(column_); })) {
            reason_ = u"the column cannot be replaced: " + e->description();
            return false;
        }
        // From here "B_temp" alone holds the data until it carries the old name.
        return !insist([&] { db_.tableDef(table_)->renameField(kTempColumn, column_); });
    }

    // A "B_temp" beside the old column is this run's copy (or a leftover found
    // to be one), not needed any more.
    void cleanUp() {
        insist([&] {
            const auto tmp = find(kTempColumn);
            if (tmp && tmp->size > 0 && find(column_))
                db_.tableDef(table_)->deleteField(kTempColumn);
        });
    }

  private:
    // "row ID=7 holds 63 characters, more than 50", the row named by its
    // primary key (or its first column).
    Text tooLong(int32_t size) {
        const Text col = QuoteName(column_);
        auto rs = db_.openRecordset(u"SELECT * FROM " + QuoteName(table_) + u" WHERE Len(" + col +
                                    u") > " + intToText(size));
        Text row;
        if (!rs->eof()) {
            Text key;
            for (const auto& ix : db_.tableDef(table_)->indexes())
                if (ix.primary && key.empty()) key = ix.fields;
            std::vector<Text> names;
            for (size_t at = 0; at <= key.size();) {
                size_t end = key.find(u';', at);
                if (end == Text::npos) end = key.size();
                if (end > at) names.push_back(key.substr(at, end - at));
                at = end + 1;
            }
            if (names.empty() && rs->fieldCount() > 0) names.push_back(rs->field(0)->name());
            for (const Text& n : names) {
                auto f = rs->findField(n);
                if (!f) continue;
                row += (row.empty() ? u"" : u", ") + f->name() + u"=" + f->value().toText();
            }
            const Text value = rs->field(column_)->value().toText();
            row = u"row " + row + u" holds " + intToText(static_cast<int32_t>(value.size())) +
                  u" characters, more than " + intToText(size);
        }
        rs->close();
        return row;
    }

    int32_t count(const Text& sql) {
        auto rs = db_.openRecordset(sql);
        const double n = rs->field(u"n")->value().toNumber();
        rs->close();
        return static_cast<int32_t>(n);
    }

    ProcessState& st_;
    dao::Database& db_;
    TextView table_;
    TextView column_;
    Text reason_;
};

}  // namespace

bool ChangeFieldsize_And_Attribut(ProcessState& st, TextView path, TextView table, TextView column,
                                  int16_t newSize, const Variant& allowEmpty,
                                  const std::optional<Variant>& defaultValue, bool useSql,
                                  WidenOutcome* outcome) {
    WidenOutcome local;
    WidenOutcome& out = outcome ? *outcome : local;
    out = {};
    // Names go into SQL below; one that cannot be quoted changes nothing.
    if (auto e = skip([&] {
            QuoteName(table);
            QuoteName(column);
        })) {
        out.reason = e->description();
        return false;
    }
    std::shared_ptr<dao::Database> db = OpenDb(st, path, /*exclusive=*/true, Variant(false));
    if (!db) {
        out.reason = u"the database could not be opened for itself alone (in use, or no access)";
        return false;
    }
    PointerGuard pointer(st.platform.screen);
    pointer.showHourglass();
    Widening w(st, *db, table, column);
    const int32_t size = std::abs(static_cast<int32_t>(newSize));

    if (useSql) {
        w.report(skip([&] {
            db->execute(u"ALTER TABLE " + QuoteName(table) + u" ALTER COLUMN " + QuoteName(column) +
                        u" TEXT(" + intToText(size) + u")");
        }));
    }

    std::optional<dao::FieldDef> old, leftover;
    const bool readable = w.readColumns(old, leftover);
    // Only an existing text column of another size is changed.
    if (!readable || !old || old->type != dao::type::kText || old->size == size) {
        if (!readable) out.reason = w.reason();
        CloseDb(st, db);
        return readable;
    }
    if (leftover && !w.disposeLeftover()) {
        out.reason = w.reason();
        CloseDb(st, db);
        return false;
    }

    const bool result = !w.copyIntoTemp(size, allowEmpty.toBool(), defaultValue) && w.swapIn();
    w.cleanUp();
    if (result) {
        std::optional<dao::FieldDef> now;
        skip([&] { now = w.find(column); });
        out.changed = now && now->size == size;
    } else {
        out.reason = w.reason().empty() ? Text(u"the columns could not be swapped") : w.reason();
    }
    CloseDb(st, db);
    return result;
}

}  // namespace adr
