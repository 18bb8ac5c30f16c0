// What an object's end releases: the translation's language database and
// the engine's locks.

#include "adr_list_fixture.h"
#include "config/ini.h"
#include "db/language_translation.h"
#include "db/password.h"
#include "messages/translate.h"
#include "runtime/dao/dao.h"

namespace adr::test {
namespace {

TEST_F(AdrListTest, TheEndOfAnObjectClosesTheLanguageDatabase) {
    constexpr char16_t kLanguageDb[] = u"C:\\Sys\\Language2.kv3db";
    std::filesystem::create_directories(tp.driveC() / "Sys");
    WriteIniValue(tp.state(), u"Datei Verzeichnisse", u"SYSTEM", Variant(Text(u"C:\\Sys")));
    WriteIniValue(tp.state(), u"Programm Version", u"Sprache", Variant(Text(u"2")));
    auto engine = dao::makeSqliteEngine(tp.fs);
    const Variant connect(DbConnectText(tp.state()));
    auto db = engine->createDatabase(kLanguageDb, DbConnectText(tp.state()));
    db->execute(u"CREATE TABLE Ausgaben (ID COUNTER, Original TEXT(255), Uebersetzt2 TEXT(255))");
    db->execute(
        u"CREATE TABLE Beschriftung (ID COUNTER, Original TEXT(255), Uebersetzt2 TEXT(255))");
    db->execute(u"INSERT INTO Ausgaben (Original, Uebersetzt2) VALUES ('Ja', 'Yes')");
    db->close();
    installTranslation(tp.state());

    auto o = make();
    EXPECT_EQ(TRT(tp.state(), u"Ja"), u"Yes");
    EXPECT_THROW(engine->openDatabase(kLanguageDb, true, Variant(false), connect), Error);
    o.reset();
    engine->openDatabase(kLanguageDb, true, Variant(false), connect)->close();
    EXPECT_EQ(static_cast<LanguageTranslation&>(*tp.state().messages.translation).remembered(), 0u);
}

}  // namespace
}  // namespace adr::test
