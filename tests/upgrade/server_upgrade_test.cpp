// The upgrades with their databases on the database server (a real
// PostgreSQL, scripts/with_postgres.sh): the address database in the
// server's central schema, the configuration database in the schema of its
// name, the release's structure file on the local disk. Each ends as the
// same upgrade of the same files ends on the SQLite engine.

#include <gtest/gtest.h>

#include <filesystem>

#include "db/sql.h"
#include "runtime/dao/pg/engine.h"
#include "support/pg_server.h"
#include "text/number.h"
#include "upgrade/adr_upgrade.h"
#include "upgrade/config_upgrade.h"
#include "upgrade_fixture.h"

namespace adr::test {
namespace {

// A database's tables as a snapshot compares them: names in upper case (the
// server folds them), columns by the properties the upgrades set.
struct Tables {
    std::map<Text, std::vector<std::map<Text, Text>>> columns;
    std::map<Text, std::multiset<std::map<Text, Text>>> rows;
    bool operator==(const Tables&) const = default;
};

Tables tablesOf(dao::Engine& engine, TextView path, const Text& connect,
                const std::set<Text>& only) {
    Tables out;
    auto db = engine.openDatabase(path, false, Variant(false), Variant(connect));
    for (const Text& name : db->tableNames()) {
        const Text t = upper(name);
        if (!only.contains(t)) continue;
        for (const auto& f : db->tableDef(name)->fields())
            out.columns[t].push_back({{u"name", upper(f.name)},
                                      {u"type", intToText(f.type)},
                                      {u"size", intToText(f.size)},
                                      {u"azl", f.allowZeroLength ? u"1" : u"0"},
                                      {u"required", f.required ? u"1" : u"0"},
                                      {u"default", f.defaultValue}});
        auto rs = db->openRecordset(u"SELECT * FROM [" + name + u"]");
        for (; !rs->eof(); rs->moveNext()) {
            std::map<Text, Text> row;
            for (int32_t i = 0; i < rs->fieldCount(); ++i) {
                const Variant v = rs->field(i)->value();
                row[upper(rs->field(i)->name())] = v.isNull() ? Text(u"<null>") : v.toText();
            }
            out.rows[t].insert(row);
        }
        rs->close();
    }
    db->close();
    return out;
}

class ServerUpgradeTest : public UpgradeTest {
  protected:
    void SetUp() override {
        if (!pg.ready()) GTEST_SKIP() << PgTestDatabase::kSkipReason;
        UpgradeTest::SetUp();
    }
    std::shared_ptr<dao::Engine> serverEngine() {
        return dao::makeServerEngine({pg.dsn(), 5}, tp.fs, ProcessPasswordMemo(st()));
    }
    // Runs the scripts of sql/ and the statements on the server database of path.
    void onServer(TextView path, const std::vector<std::string>& scripts,
                  const std::vector<std::u16string_view>& sql = {}) {
        auto engine = serverEngine();
        auto db = engine->openDatabase(path, false, Variant(false), Variant());
        for (const auto& s : scripts) runSqlScript(*db, fromUtf8(sqlScript(s)));
        for (auto s : sql) db->execute(s);
        db->close();
    }
    Tables onServerNow(TextView path, const std::set<Text>& only) {
        auto engine = serverEngine();  // a connection of its own
        return tablesOf(*engine, path, DbConnectText(st()), only);
    }
    Tables onDiskNow(TextView path, const std::set<Text>& only) {
        auto engine = dao::makeSqliteEngine(tp.fs);
        return tablesOf(*engine, path, DbConnectText(st()), only);
    }
    // The process state afresh, with its settings read again.
    void freshState() {
        st().db.sharedEngine.reset();
        st().db.serverKind = 0;
    }

    PgTestDatabase pg;
};

TEST_F(ServerUpgradeTest, TheOldestAddressDatabaseReachesTheCurrentLayoutWithEveryValue) {
    releaseStructures();
    const std::set<Text> tables = {u"ADR", u"SB"};
    std::vector<std::u16string_view> rows = someAddresses();
    rows.push_back(u"INSERT INTO SB (SB_ID, SB_AdrID, SB_Name) VALUES (7, 1, 'Frau Schmitz')");

    // The same database on the disk, upgraded by the SQLite engine.
    fromScripts(kAdrDb, {"adr_oldest.sql"}, rows);
    Text path = kAdrDb, unused;
    ASSERT_TRUE(AdrTab_Konvertierung(st(), path, unused, false, false, nullptr));
    const Tables expected = onDiskNow(kAdrDb, tables);
    removeDb(kAdrDb);
    ASSERT_EQ(expected.rows.at(u"ADR").size(), 3u);

    // The address database is the server's (a local installation's upgrade
    // on the server engine: in server mode the upgrade leaves it alone).
    onServer(kAdrDb, {"adr_oldest.sql"}, rows);
    const Tables before = onServerNow(kAdrDb, tables);
    freshState();
    st().db.sharedEngine = serverEngine();
    AdrUpgradeReport report;
    EXPECT_TRUE(AdrTab_Konvertierung(st(), path, unused, /*force=*/true, false, &report));
    EXPECT_TRUE(report.failedColumn.empty()) << toUtf8(report.failedColumn);
    EXPECT_FALSE(exists(kAdrDb));
    const Tables after = onServerNow(kAdrDb, tables);
    EXPECT_EQ(after.columns, expected.columns);
    EXPECT_EQ(after.rows, expected.rows);
    // Every value there before is there after, under its column.
    for (const auto& row : before.rows.at(u"ADR")) {
        bool found = false;
        for (const auto& now : after.rows.at(u"ADR")) {
            bool same = true;
            for (const auto& [column, value] : row) same = same && now.at(column) == value;
            found = found || same;
        }
        EXPECT_TRUE(found) << toUtf8(row.at(u"NAME1"));
    }
    EXPECT_EQ(after.rows.at(u"SB"), before.rows.at(u"SB"));

    // Current now: a second run opens it, finds "BIC" and changes nothing.
    AdrUpgradeReport again;
    EXPECT_TRUE(AdrTab_Konvertierung(st(), path, unused, /*force=*/true, false, &again));
    EXPECT_TRUE(again.current);
    EXPECT_EQ(onServerNow(kAdrDb, tables), after);
}

// The configuration database on the server, merged in server mode from the
// release's structure file on the disk.
class ServerConfigTest : public ServerUpgradeTest {
  protected:
    void SetUp() override {
        ServerUpgradeTest::SetUp();
        if (IsSkipped()) return;
        fromScripts(kReleaseConfig, {"KV_CONFIG_structure.sql", "KV_CONFIG.sql"});
        // The merge of the same files on the disk is the one to match.
        fromScripts(kConfigDb, {"KV_CONFIG_structure.sql", "KV_CONFIG_2015.sql"}, userRows());
        ASSERT_TRUE(convert());
        merged = onDiskNow(kConfigDb, kTables);
        removeDb(kConfigDb);

        tp.setEnv("ADRBRIDGE_SERVER_KIND", "2");
        tp.setEnv("ADRBRIDGE_SERVER_DSN", pg.dsn());
        onServer(kConfigDb, {"KV_CONFIG_structure.sql", "KV_CONFIG_2015.sql"}, userRows());
        before = onServerNow(kConfigDb, kTables);
        ASSERT_NE(before, merged);
        schema = dao::serverSchemaOf(kConfigDb);
        // A copy of the installation, to put back before each run.
        std::string copy = "CREATE SCHEMA pristine;";
        for (const auto& [table, rows] : before.rows) {
            const std::string t = toUtf8(lower(table));
            copy += "CREATE TABLE pristine." + t + " (LIKE " + schema + "." + t +
                    " INCLUDING ALL); INSERT INTO pristine." + t + " SELECT * FROM " + schema +
                    "." + t + ";";
        }
        pg.sql(copy);
        freshState();
    }
    static std::vector<std::u16string_view> userRows() {
        return {
            u"INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem, Username, "
            u"Aktualisierung) VALUES ('Druck', 'Rand', 'eigen', False, 'mmeier', #3/1/2015#)",
            u"INSERT INTO FlexConfig (Flexname, XMLData, Aktualisierung) VALUES ('Eigenes', "
            u"'<eigen/>', #3/1/2015#)",
        };
    }
    bool convert(ConfigUpgradeReport* report = nullptr) {
        Text version;
        return KV_CONFIG_Konvertierung(st(), true, version, /*force=*/true, false, report);
    }
    void restore() {
        freshState();
        std::string sql;
        for (const auto& [table, rows] : before.rows) {
            const std::string t = toUtf8(lower(table));
            sql += "DELETE FROM " + schema + "." + t + "; INSERT INTO " + schema + "." + t +
                   " SELECT * FROM pristine." + t + ";";
        }
        pg.sql(sql);
        ASSERT_EQ(onServerNow(kConfigDb, kTables), before);
    }

    const std::set<Text> kTables = {u"CONFIGVERS", u"FLEXCONFIG", u"FLEXPROFILES", u"SETTINGS"};
    Tables merged, before;
    std::string schema;
};

TEST_F(ServerConfigTest, AnInstallationOf2015IsMergedAsOnTheDisk) {
    ConfigUpgradeReport report;
    EXPECT_TRUE(convert(&report));
    EXPECT_TRUE(report.merged);
    EXPECT_EQ(report.versionBefore, u"2015.2");
    EXPECT_FALSE(exists(kConfigDb));  // the server's, not a file
    const Tables now = onServerNow(kConfigDb, kTables);
    EXPECT_EQ(now.rows, merged.rows);
    // The user's rows stay, the release's version is the target's.
    EXPECT_EQ(now.rows.at(u"CONFIGVERS").begin()->at(u"VERS_KENNUNG"), u"2016.1");
    bool userSetting = false, ownFlex = false;
    for (const auto& r : now.rows.at(u"SETTINGS")) userSetting |= r.at(u"USERNAME") == u"mmeier";
    for (const auto& r : now.rows.at(u"FLEXCONFIG")) ownFlex |= r.at(u"FLEXNAME") == u"Eigenes";
    EXPECT_TRUE(userSetting);
    EXPECT_TRUE(ownFlex);
    // Current now: nothing more to merge.
    ConfigUpgradeReport again;
    EXPECT_TRUE(convert(&again));
    EXPECT_FALSE(again.merged);
    EXPECT_EQ(onServerNow(kConfigDb, kTables), now);
}

// A failure at any database call of the merge, or the server connection
// broken there, leaves the target as it was (or merged whole, once the
// commit is through); a rerun then merges.
TEST_F(ServerConfigTest, AFailureOrABreakAtAnyCallLeavesTheTargetWhole) {
    restore();
    FaultPlan count;
    st().db.sharedEngine = std::make_shared<FaultyEngine>(serverEngine(), count);
    ASSERT_TRUE(convert());
    const std::vector<int> calls = callsToFail(count.counted);
    for (const bool breaks : {false, true}) {
        int reached = 0;
        for (const int n : calls) {
            restore();
            FaultPlan plan;
            plan.failAt = n;
            if (breaks) {
                plan.number = err::kJetConnectionFailed;
                plan.instead = [&] { pg.breakConnections(); };
            }
            st().db.sharedEngine = std::make_shared<FaultyEngine>(serverEngine(), plan);
            const bool result = convert();
            const bool hit = plan.counted >= n;
            SCOPED_TRACE(std::string(breaks ? "break" : "failure") + " at call " +
                         std::to_string(n) + " (" + (hit ? plan.log[n - 1] : "none") + ")");
            const Tables now = onServerNow(kConfigDb, kTables);
            EXPECT_TRUE(now.rows == before.rows || now.rows == merged.rows);
            EXPECT_EQ(result, now.rows == merged.rows);
            if (now.rows != merged.rows) {
                freshState();
                EXPECT_TRUE(convert());
                EXPECT_EQ(onServerNow(kConfigDb, kTables).rows, merged.rows);
            }
            if (!hit) break;
            ++reached;
        }
        EXPECT_GT(reached, 20);
        EXPECT_EQ(reached + 1, static_cast<int>(calls.size()));
    }
}

// A row the server refuses halfway through (a rule of its own on Settings)
// fails the merge after FlexConfig and the profiles were written: they go too.
TEST_F(ServerConfigTest, ARowTheServerRefusesUndoesTheWholeMerge) {
    pg.sql("ALTER TABLE " + schema +
           ".settings ADD CONSTRAINT no_release_rows CHECK (issystem = false) NOT VALID");
    st().config.developerMachine = true;
    EXPECT_FALSE(convert());
    EXPECT_EQ(onServerNow(kConfigDb, kTables), before);
    ASSERT_FALSE(tp.ui.shown().empty());
    EXPECT_NE(tp.ui.shown().back().text.find(u"3317"), Text::npos)
        << toUtf8(tp.ui.shown().back().text);
    pg.sql("ALTER TABLE " + schema + ".settings DROP CONSTRAINT no_release_rows");
    freshState();
    EXPECT_TRUE(convert());
    EXPECT_EQ(onServerNow(kConfigDb, kTables).rows, merged.rows);
}

}  // namespace
}  // namespace adr::test
