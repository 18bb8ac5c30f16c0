// AdrList_Show with the real upgrades: both run before the start for the
// clients that may upgrade, a failed one never stops the start, and the
// debug log tells what each did.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "adr_list_fixture.h"
#include "db/password.h"
#include "db/sql_script.h"
#include "runtime/dao/dao.h"
#include "upgrade/database_upgrades.h"

namespace adr::test {
namespace {

class AdrListUpgradeTest : public AdrListTest {
  protected:
    void SetUp() override {
        tp.ini(
            "[Datei Verzeichnisse]\nADRESSEN=C:\\Daten\nProgramm=C:\\Programm\n"
            "SYSTEM=C:\\System\nSTRUKTUREN=C:\\Strukturen\nSTRUKTUR=C:\\Strukturen\n"
            "[Debug]\nDebugON=1\nSaveDebugIN=C:\\log\\kvDebug.txt\n");
        for (const char* d : {"Daten", "System", "Strukturen"})
            std::filesystem::create_directories(tp.driveC() / d);
        engine = dao::makeSqliteEngine(tp.fs);
        make(u"C:\\Strukturen\\KV_CONFIG.KV3DB", {"KV_CONFIG_structure.sql", "KV_CONFIG.sql"});
        make(u"C:\\Strukturen\\AdrVorgabeStruk.KV3DB", {"AdrVorgabeStruk.sql"});
        make(u"C:\\System\\KV_CONFIG.KV3DB", {"KV_CONFIG_structure.sql", "KV_CONFIG_2015.sql"});
        installAdrCenter();
    }

    void make(TextView path, const std::vector<std::string>& scripts) {
        auto db = engine->createDatabase(path, DbConnectText(tp.state()));
        for (const auto& name : scripts) {
            std::ifstream in(std::string(ADRBRIDGE_SOURCE_DIR) + "/sql/" + name);
            std::stringstream s;
            s << in.rdbuf();
            runSqlScript(*db, fromUtf8(s.str()));
        }
        db->close();
    }

    std::optional<dao::FieldDef> adrField(TextView name) {
        auto db = engine->openDatabase(u"C:\\Daten\\ADRESSEN.KV3DB", false, Variant(true),
                                       Variant(DbConnectText(tp.state())));
        auto f = db->tableDef(u"ADR")->findField(name);
        db->close();
        return f;
    }

    Text configVersion() {
        auto db = engine->openDatabase(u"C:\\System\\KV_CONFIG.KV3DB", false, Variant(true),
                                       Variant(DbConnectText(tp.state())));
        auto rs = db->openRecordset(u"SELECT Vers_Kennung FROM ConfigVers");
        const Text v = rs->field(int32_t{0})->value().toText();
        rs->close();
        db->close();
        return v;
    }

    bool logHas(const std::string& line) {
        const auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::unique_ptr<ClsAdrList> makeReal() {
        auto o =
            std::make_unique<ClsAdrList>(tp.state(), AdrListServices{hub.factory(), nullptr, real});
        return o;
    }

    std::shared_ptr<dao::Engine> engine;
    SuiteDatabaseUpgrades real;
};

TEST_F(AdrListUpgradeTest, AnUpgradingClientUpgradesBothDatabasesBeforeTheStart) {
    make(u"C:\\Daten\\ADRESSEN.KV3DB", {"adr_oldest.sql"});
    auto o = makeReal();
    o->ModulKennung(u"LOADER");
    EXPECT_EQ(o->AdrList_Show(1), 0);
    EXPECT_TRUE(adrField(u"BIC"));
    EXPECT_EQ(adrField(u"Telefon1")->size, 50);
    EXPECT_EQ(configVersion(), u"2016.1");
    EXPECT_TRUE(logHas("KV_CONFIG_Konvertierung: True"));
    EXPECT_TRUE(logHas("   version before: 2015.2, after: 2016.1"));
    EXPECT_TRUE(logHas("AdrTab_Konvertierung C:\\Daten\\ADRESSEN.KV3DB: True"));
    EXPECT_TRUE(logHas("   columns widened to 50: Telefon1, Telefon2, EMail, Mobil, Telefax"));
    EXPECT_FALSE(startedArgs().empty());
}

TEST_F(AdrListUpgradeTest, AFailedUpgradeNeverStopsTheStart) {
    make(u"C:\\Daten\\ADRESSEN.KV3DB", {});  // no table ADR
    auto o = makeReal();
    o->ModulKennung(u"OfficeWord");
    EXPECT_EQ(o->AdrList_Show(1), 0);
    EXPECT_TRUE(logHas("AdrTab_Konvertierung C:\\Daten\\ADRESSEN.KV3DB: False"));
    EXPECT_FALSE(startedArgs().empty());
}

TEST_F(AdrListUpgradeTest, OtherClientsUpgradeNothing) {
    make(u"C:\\Daten\\ADRESSEN.KV3DB", {"adr_oldest.sql"});
    auto o = makeReal();
    o->ModulKennung(u"KOSTEN");
    EXPECT_EQ(o->AdrList_Show(1), 0);
    EXPECT_FALSE(adrField(u"BIC"));
    EXPECT_EQ(configVersion(), u"2015.2");
    EXPECT_FALSE(startedArgs().empty());
}

}  // namespace
}  // namespace adr::test
