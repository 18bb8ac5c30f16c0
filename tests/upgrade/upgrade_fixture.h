#pragma once
// An installation for the upgrades: Tenderix.INI with the address, system
// and structures folders on drive C:, databases made from the SQL scripts
// of the repository (sql/), and snapshots of whole databases to compare.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/db_fixture.h"
#include "db/sql_script.h"
#include "support/child.h"
#include "text/convert.h"
#include "text/host_path.h"
#include "text/strings.h"

namespace adr::test {

inline constexpr char16_t kAdrDb[] = u"C:\\Daten\\ADRESSEN.KV3DB";
inline constexpr char16_t kConfigDb[] = u"C:\\System\\KV_CONFIG.KV3DB";
inline constexpr char16_t kReleaseConfig[] = u"C:\\Strukturen\\KV_CONFIG.KV3DB";
inline constexpr char16_t kPresetsDb[] = u"C:\\System\\AdrVorgabe.KV3DB";
inline constexpr char16_t kPresetsStructure[] = u"C:\\Strukturen\\AdrVorgabeStruk.KV3DB";

// The text of a script of sql/.
inline std::string sqlScript(const std::string& name) {
    std::ifstream in(std::string(ADRBRIDGE_SOURCE_DIR) + "/sql/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    if (s.str().empty()) ADD_FAILURE() << "no script sql/" << name;
    return s.str();
}

// The layout steps' scripts, "adr_step01.sql" for 1.
inline std::string stepScript(int step) {
    std::string n = std::to_string(step);
    if (n.size() < 2) n = "0" + n;
    return "adr_step" + n + ".sql";
}

// A database's tables, each as its column definitions and its rows (every
// value as text, "<null>" for Null), rows sorted so order does not matter.
struct Snapshot {
    std::map<Text, std::vector<dao::FieldDef>> columns;
    std::map<Text, std::multiset<std::map<Text, Text>>> rows;
};

// In a child entry point of UpgradeTest::killedAt: the test's platform over
// its parent's folder, whose n-th database call kills the process. args:
// the folder, n, then the entry point's own.
struct KilledAtCall {
    explicit KilledAtCall(const ChildArgs& args) : tp(argPath(args.at(0))) {
        plan.failAt = std::stoi(args.at(1));
        plan.instead = [] { dieNow(); };
        useFaultyEngine(tp, plan);
    }
    ProcessState& st() { return tp.state(); }

    TestPlatform tp;
    FaultPlan plan;
};

class UpgradeTest : public DbTest {
  protected:
    void SetUp() override {
        tp.ini(
            "[Datei Verzeichnisse]\nADRESSEN=C:\\Daten\nSYSTEM=C:\\System\n"
            "STRUKTUREN=C:\\Strukturen\nSTRUKTUR=C:\\Strukturen\n");
        for (const char* d : {"Daten", "System", "Strukturen"})
            std::filesystem::create_directories(tp.driveC() / d);
    }

    // Creates the database and runs the scripts of sql/ and the statements on it.
    void fromScripts(TextView path, const std::vector<std::string>& scripts,
                     const std::vector<std::u16string_view>& sql = {}) {
        auto db = checker().createDatabase(path, DbConnectText(st()));
        for (const auto& s : scripts) runSqlScript(*db, fromUtf8(sqlScript(s)));
        for (auto s : sql) db->execute(s);
        db->close();
    }

    // The address database with every layout step but those in missing.
    void adrLayout(const std::set<int>& missing, const std::vector<std::u16string_view>& sql = {}) {
        std::vector<std::string> scripts = {"adr_oldest.sql"};
        for (int step = 1; step <= 11; ++step)
            if (!missing.contains(step)) scripts.push_back(stepScript(step));
        fromScripts(kAdrDb, scripts, sql);
    }

    // Three addresses with values in the columns every layout has.
    static std::vector<std::u16string_view> someAddresses() {
        return {
            u"INSERT INTO ADR (ID, Name1, Ort, Telefon1, Telefon2, EMail, Mobil, Telefax) VALUES "
            u"(1, 'Müller Bau', 'Köln', '0221 123456789012345678901234', '0221 2', "
            u"'info@mueller-bau-koeln.de', '0171 1', '0221 9')",
            u"INSERT INTO ADR (ID, Name1, Ort, Telefon1) VALUES (2, 'Schäfer', 'Ulm', '')",
            u"INSERT INTO ADR (ID, Name1, Ort) VALUES (3, 'Weiß & Söhne', 'Graz')",
        };
    }

    void releaseStructures() {
        fromScripts(kReleaseConfig, {"KV_CONFIG_structure.sql", "KV_CONFIG.sql"});
        fromScripts(kPresetsStructure, {"AdrVorgabeStruk.sql"});
    }

    Snapshot snapshot(TextView path) {
        Snapshot s;
        auto db = openForCheck(path);
        for (const Text& t : db->tableNames()) {
            s.columns[t] = db->tableDef(t)->fields();
            auto rs = db->openRecordset(u"SELECT * FROM [" + t + u"]");
            auto& rows = s.rows[t];
            for (; !rs->eof(); rs->moveNext()) {
                std::map<Text, Text> row;
                for (int32_t i = 0; i < rs->fieldCount(); ++i) {
                    const Variant v = rs->field(i)->value();
                    row[rs->field(i)->name()] = v.isNull() ? Text(u"<null>") : v.toText();
                }
                rows.insert(row);
            }
            rs->close();
        }
        db->close();
        return s;
    }

    bool exists(TextView path) { return std::filesystem::exists(tp.host(path)); }

    // Removes a database with its journal, as a killed process leaves it.
    void removeDb(TextView path) {
        const auto host = tp.host(path);
        for (const char* side : {"", "-journal", "-wal", "-shm", "-lock"}) {
            std::filesystem::path file = host;
            std::filesystem::remove(file += side);
        }
    }
    // The database calls of work that runs whole; the fault tests fail each
    // of them in turn (callsToFail).
    int callsOf(const std::function<bool()>& work) {
        FaultPlan count;
        useFaultyEngine(count);
        EXPECT_TRUE(work());
        st().db.sharedEngine.reset();
        return count.counted;
    }
    // Runs a child entry point (made with KilledAtCall) whose n-th database
    // call kills its process (no clean-up); true when it was killed there,
    // false when the work ended before its n-th call.
    bool killedAt(int n, const std::string& entry, const ChildArgs& more = {}) {
        ChildArgs args = {pathArg(tp.dir.path()), std::to_string(n)};
        args.insert(args.end(), more.begin(), more.end());
        const int code = Child(entry, args).wait();
        const bool killed = code == Child::kKilled;
        EXPECT_TRUE(killed || code == 0) << code;
        return killed;
    }

    // A second name for a database file: whether the file at the path is
    // still the same one (not a copy put in its place) is then
    // std::filesystem::equivalent(tp.host(path), secondName).
    std::filesystem::path secondName(TextView path) {
        std::filesystem::path name = tp.host(path);
        name += ".before";
        std::filesystem::remove(name);
        std::filesystem::create_hard_link(tp.host(path), name);
        return name;
    }

    void copyDb(const std::filesystem::path& from, TextView to) {
        removeDb(to);
        std::filesystem::copy_file(from, tp.host(to));
    }
};

}  // namespace adr::test
