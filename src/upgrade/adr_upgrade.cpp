#include "upgrade/adr_upgrade.h"

#include <memory>
#include <optional>
#include <vector>

#include "config/developer.h"
#include "config/directories.h"
#include "db/connection.h"
#include "db/password.h"
#include "db/sql.h"
#include "db/table_def.h"
#include "files/exists.h"
#include "files/file_copy.h"
#include "messages/translate.h"
#include "platform/user_interface.h"
#include "runtime/meter.h"
#include "text/error.h"
#include "text/number.h"
#include "text/strings.h"
#include "upgrade/upgrade_meter.h"

namespace adr {
namespace {

constexpr char16_t kTable[] = u"ADR";
constexpr char16_t kDefaultName[] = u"ADRESSEN.KV3DB";
constexpr int16_t kWideEnough = 50;

enum class Test { Missing, Narrower };
enum class FailRule { Always, Never, Developer };

struct Column {
    const char16_t* name;
    int32_t type;
    int16_t length;  // AddFieldtoTab's convention; the new size of a widening
    bool zeroDefault = false;
};

struct LayoutStep {
    int number;
    Test test;
    FailRule rule;
    std::vector<Column> columns;  // in order; the last one is judged
};

// Each step runs when any column of its group is missing (or narrow): a run
// that stopped between two columns of a group finishes the group next time.
const std::vector<LayoutStep>& layoutSteps() {
    using dao::type::kLong, dao::type::kMemo, dao::type::kText;
    static const std::vector<LayoutStep> steps = {
        {1, Test::Missing, FailRule::Always, {{u"Akt_SB_ID", kLong, 0}}},
        {2, Test::Missing, FailRule::Always, {{u"Farbkennung", kText, -10}}},
        {3,
         Test::Missing,
         FailRule::Always,
         {{u"ASID", kLong, 0, /*zeroDefault=*/true}, {u"ASVersion", kText, -10}}},
        {4, Test::Missing, FailRule::Always, {{u"ASGewerk", kText, -255}}},
        {5,
         Test::Missing,
         FailRule::Always,
         {{u"Feld1", kText, -60},
          {u"Feld2", kText, -60},
          {u"Feld3", kText, -60},
          {u"Feld4", kText, -60}}},
        {6,
         Test::Narrower,
         FailRule::Never,
         {{u"Telefon1", kText, kWideEnough},
          {u"Telefon2", kText, kWideEnough},
          {u"EMail", kText, kWideEnough},
          {u"Mobil", kText, kWideEnough}}},
        {7, Test::Narrower, FailRule::Never, {{u"Telefax", kText, kWideEnough}}},
        {8, Test::Missing, FailRule::Always, {{u"Steuernummer", kText, -50}}},
        {9, Test::Missing, FailRule::Developer, {{u"Bemerkung_Text", kMemo, 0}}},
        {10,
         Test::Missing,
         FailRule::Developer,
         {{u"TypAdrID", kLong, 0}, {u"TypBezeichnung", kText, -50}}},
        {11, Test::Missing, FailRule::Always, {{u"IBAN", kText, -50}, {u"BIC", kText, -20}}},
    };
    return steps;
}

// The column's size from the table definition; nothing when it cannot be read.
std::optional<int32_t> columnSize(const std::shared_ptr<dao::Database>& db, TextView column) {
    std::optional<int32_t> size;
    skip([&] {
        if (db) size = db->tableDef(kTable)->field(column).size;
    });
    return size;
}

// A failed read counts as true, so the step runs.
bool stepNeeded(const std::shared_ptr<dao::Database>& db, const LayoutStep& step) {
    for (const Column& c : step.columns) {
        const auto size = columnSize(db, c.name);
        if (!size) return true;
        if (step.test == Test::Missing ? *size < 0 : *size < kWideEnough) return true;
    }
    return false;
}

std::shared_ptr<dao::Database> openShared(ProcessState& st, TextView path) {
    std::shared_ptr<dao::Database> db;
    skip([&] {
        Variant connect(kPwdConnect);
        db = OpenDb(st, path, /*exclusive=*/false, Variant(false), connect, /*raiseErrors=*/false);
    });
    return db;
}

void closeShared(ProcessState& st, std::shared_ptr<dao::Database>& db) {
    if (db) skip([&] { CloseDb(st, db); });
    db.reset();
}

// "Farbkennung" that refuses empty strings takes them from now on.
void relaxFarbkennung(const std::shared_ptr<dao::Database>& db, AdrUpgradeReport& report) {
    skip([&] {
        if (!db) return;
        auto def = db->tableDef(kTable);
        if (def->field(u"Farbkennung").allowZeroLength) return;
        def->setAllowZeroLength(u"Farbkennung", true);
        report.relaxed.push_back(u"Farbkennung");
    });
}

// The column as the table definition has it; nothing when missing or unreadable.
std::optional<dao::FieldDef> columnDef(ProcessState& st, TextView path, TextView column) {
    auto db = openShared(st, path);
    std::optional<dao::FieldDef> def;
    skip([&] {
        if (db) def = db->tableDef(kTable)->findField(column);
    });
    closeShared(st, db);
    return def;
}

// Widens each column of the group that is narrower than its target; a column
// already as wide or wider stays as it is (a site may have widened it on
// purpose). false when the upgrade must end.
bool widenGroup(ProcessState& st, TextView path, const LayoutStep& step, AdrUpgradeReport& report) {
    for (const Column& c : step.columns) {
        const auto def = columnDef(st, path, c.name);
        if (def && def->type != dao::type::kText) {
            report.notWidened.push_back(Text(c.name) + u": not a text column (type " +
                                        intToText(def->type) + u")");
            continue;
        }
        if (def && def->size >= c.length) continue;
        WidenOutcome outcome;
        const bool done = ChangeFieldsize_And_Attribut(
            st, path, kTable, c.name, c.length, Variant(true), std::nullopt, false, &outcome);
        if (outcome.changed) report.widened.push_back(c.name);
        if (done) continue;
        // A swap that stopped halfway keeps the values in "B_temp" alone;
        // carrying on would mark the database current with the column
        // missing, so the upgrade ends and the next run finishes the swap.
        if (!columnDef(st, path, c.name)) {
            report.failedColumn = c.name;
            report.reason = Text(c.name) + u": " + outcome.reason;
            return false;
        }
        report.notWidened.push_back(Text(c.name) + u": " + outcome.reason);
    }
    return true;
}

// The rows that were there before the column get 0; another program's
// triggers stay silent.
void fillZero(ProcessState& st, TextView path, const char16_t* column) {
    auto db = openShared(st, path);
    skip([&] {
        if (db) db->tableDef(kTable)->fillField(column, Variant(int32_t{0}), /*onlyNull=*/true);
    });
    closeShared(st, db);
}

// Runs the step's changes; false when its failure rule ends the upgrade.
bool runStep(ProcessState& st, TextView path, const LayoutStep& step, AdrUpgradeReport& report) {
    if (step.test == Test::Narrower) return widenGroup(st, path, step, report);
    int16_t result = addfield::kFailed;
    std::optional<Error> failure;
    bool filledBefore = true;  // the zero-default column had its rows filled
    for (const Column& c : step.columns) {
        result = addfield::kFailed;
        std::optional<Variant> dflt;
        if (c.zeroDefault) dflt = Variant(int32_t{0});
        AddFieldtoTab(st, path, kTable, c.name, c.type, c.length, result, /*silent=*/true, dflt,
                      &failure);
        if (result == addfield::kAdded) report.added.push_back(c.name);
        if (c.zeroDefault && result == addfield::kPresent) filledBefore = false;
        // The group's other column missing means an earlier run stopped
        // right after adding this one, maybe before its rows got the default.
        if (!c.zeroDefault && result == addfield::kAdded && !filledBefore) {
            for (const Column& z : step.columns)
                if (z.zeroDefault) fillZero(st, path, z.name);
        }
    }
    const bool rule =
        step.rule == FailRule::Always || (step.rule == FailRule::Developer && bIstEntwicklung(st));
    if (rule && result == addfield::kFailed) {
        report.failedColumn = step.columns.back().name;
        report.reason = report.failedColumn + u" could not be added" +
                        (failure ? u": " + failure->description() : Text());
        return false;
    }
    return true;
}

Text stepText(ProcessState& st, const LayoutStep& step) {
    Text names;
    for (const Column& c : step.columns) names += (names.empty() ? u"" : u", ") + Text(c.name);
    return TRT(st, u"Konvertierung") + u" " + intToText(step.number) + u"/11: " + names;
}

}  // namespace

bool IsReadOnlyFile(ProcessState& st, TextView path) {
    bool readOnly = false;
    skip([&] { readOnly = (st.platform.fs.attributes(path) & attr::kReadOnly) != 0; });
    return readOnly;
}

int16_t StrukturAbholen(ProcessState& st, TextView targetPath, TextView structureFileName) {
    int16_t answer = structure::kCopyFailed;
    skip([&] {
        bool quick = true;
        if (Uexist(st, targetPath, /*bDir=*/false, /*bLocalOnly=*/false, quick)) {
            answer = structure::kPresent;
            return;
        }
        Text source = GetDirectory(st, u"STRUKTUREN") +
                      FileNameOfPath(structureFileName, /*withoutExtension=*/false);
        Text target(targetPath);
        int32_t lError = 0;
        UFileCopy(st, source, target, lError, {.bCheckTarget = true});
        skip([&] { st.platform.loop.pump(); });
        if (lError == 0)
            answer = structure::kCopied;
        else if (lError == -99)
            answer = structure::kPresent;
    });
    return answer;
}

bool AdrVorgabe_Pruefen(ProcessState& st, bool showMessages, std::optional<int16_t>* fetched) {
    bool result = false;
    skip([&] {
        const Text target = GetDirectory(st, u"SYSTEM") + u"AdrVorgabe.KV3DB";
        const int16_t got = StrukturAbholen(st, target, u"AdrVorgabeStruk.KV3DB");
        if (fetched) *fetched = got;
        if (got == structure::kCopyFailed) {
            if (showMessages) {
                skip([&] {
                    st.platform.ui.messageBox(TRT(st, u"Kopieren der Datei fehlgeschlagen") +
                                                  u"!\n" + GetDirectory(st, u"STRUKTUR") +
                                                  u"AdrVorgabeStruk.KV3DB",
                                              {}, mb::kSystemModal + mb::kExclamation);
                });
            }
            return;
        }
        if (got == structure::kCopied) {
            result = true;
            return;
        }
        auto db = openShared(st, target);
        result = AddIndextoTab(st, target, u"Kategorien", u"PrimaryKey", u"ID", /*primary=*/true,
                               /*unique=*/true, /*ignoreNulls=*/false, db);
        closeShared(st, db);
    });
    return result;
}

bool AdrTab_Konvertierung(ProcessState& st, Text& path, Text& /*unused*/, bool force, bool thorough,
                          AdrUpgradeReport* out) {
    AdrUpgradeReport local;
    AdrUpgradeReport& report = out ? *out : local;
    bool result = true;
    std::shared_ptr<dao::Database> db;
    UpgradeMeter meter(st);
    skip([&] {
        if (path.empty()) path = GetDirectory(st, u"ADRESSEN") + kDefaultName;
        Text& last = st.upgrade.lastUpgradedAdrDb;
        if (force) last.clear();
        if (equalsNoCase(path, last)) {
            report.skipped = true;
            return;
        }
        int32_t kind = 0;
        skip([&] { kind = st.settings.serverKind(); });
        if (kind != 1) {
            report.skipped = true;
            return;
        }
        db = openShared(st, path);
        if (!db) {
            report.unopenable = true;
            skip([&] {
                st.platform.ui.messageBox(
                    TRT(st,
                        u"Datei konnte nicht geöffnet werden - prüfen Sie Ihre "
                        u"Zugriffsberechtigungen!") +
                        u"\n" + path,
                    TRT(st, u"Adressen"), mb::kSystemModal + mb::kInformation);
            });
            last = path;
            return;
        }
        if (!thorough && columnSize(db, u"BIC")) {
            report.current = true;
            closeShared(st, db);
            return;
        }
        // Each column helper opens its own connection; the file is read
        // through for damage once for all of them.
        std::shared_ptr<void> checks;
        skip([&] { checks = SharedEngine(st).keepIntactChecks(); });
        const auto& steps = layoutSteps();
        for (size_t i = 0; i < steps.size(); ++i) {
            const LayoutStep& step = steps[i];
            if (!db) db = openShared(st, path);
            if (step.number == 2 && columnSize(db, u"Farbkennung")) {
                relaxFarbkennung(db, report);
                continue;
            }
            if (!stepNeeded(db, step)) continue;
            // A file without write bits is left as it is, also by root,
            // whom the file system would let write it.
            if (IsReadOnlyFile(st, path)) {
                report.reason = u"the database is read-only: " + path;
                result = false;
                break;
            }
            meter.show(FileNameOfPath(path, false), stepText(st, step),
                       100.0f * static_cast<float>(i) / static_cast<float>(steps.size()));
            closeShared(st, db);
            if (!runStep(st, path, step, report)) {
                result = false;
                break;
            }
        }
        if (!result) {
            if (thorough) {
                skip([&] {
                    st.platform.ui.messageBox(
                        TRT(st, u"Die Adress-Tabellen-Konvertierung ist nicht gelungen!"),
                        FileNameOfPath(path, false), mb::kSystemModal + mb::kExclamation);
                });
            }
            return;
        }
        std::optional<int16_t> fetched;
        AdrVorgabe_Pruefen(st, /*showMessages=*/true, &fetched);
        report.presets = fetched;
        last = path;
    });
    closeShared(st, db);
    return result;
}

}  // namespace adr
