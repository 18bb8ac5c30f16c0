#include "files/server_exists.h"

#include <gtest/gtest.h>

#include "db/password.h"
#include "files/exists.h"
#include "server_stand_in.h"
#include "support/test_platform.h"
#include "text/convert.h"

namespace adr::test {
namespace {

class ServerExistsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tp.setEnv("ADRBRIDGE_SERVER_KIND", "2");
        tp.ini(
            "[Datei Verzeichnisse]\nLBSKIZZE=C:\\Skizzen\\\nStrukturen=C:\\Strukturen\\\n"
            "PROJEKT=C:\\Projekt\\\n");
        auto real = dao::makeSqliteEngine(tp.fs);
        const Text connect = DbConnectText(tp.state());
        std::filesystem::create_directories(tp.host(u"C:\\Projekt"));
        std::filesystem::create_directories(tp.host(u"C:\\Daten"));
        make(*real, u"C:\\Server.KV3DB",
             {u"CREATE TABLE KVFiles (Dateiname TEXT(255), Dateityp TEXT(20))",
              u"CREATE TABLE Vorlagen (Filename TEXT(255))",
              u"INSERT INTO KVFiles VALUES ('Baustelle.KV3BR', 'TEXTE')",
              u"INSERT INTO KVFiles VALUES ('O''Neil.KV3BR', 'TEXTE')",
              u"INSERT INTO KVFiles VALUES ('Alt.KV3AT', 'ATX')",
              u"INSERT INTO KVFiles VALUES ('Skizze1.png', 'LBSKIZZE')",
              u"INSERT INTO Vorlagen VALUES ('Muster.KV3L1')"});
        make(*real, u"C:\\Projekt\\PROJEKT.KV3DB",
             {u"CREATE TABLE Projekt (Id LONG, ProNr TEXT(50))",
              u"CREATE TABLE TBPROJOBJ (LIDPROJ LONG)", u"CREATE TABLE BKB (ProjektId LONG)",
              u"CREATE TABLE BKBNet (ProjektId LONG)", u"CREATE TABLE TabProRb (ProjektID LONG)",
              u"CREATE TABLE Kalkulation (ProjektID LONG)", u"INSERT INTO Projekt VALUES (1, 'P1')",
              u"INSERT INTO Projekt VALUES (2, 'P2')", u"INSERT INTO TBPROJOBJ VALUES (1)",
              u"INSERT INTO BKB VALUES (1)", u"INSERT INTO BKBNet VALUES (2)",
              u"INSERT INTO TabProRb VALUES (1)", u"INSERT INTO Kalkulation VALUES (2)"});
        make(*real, u"C:\\Daten\\Sonst.KV3DB", {});
        tp.writeFile(u"C:\\Daten\\~Temp.txt", "x");
        tp.writeFile(u"C:\\Texte\\Nurlokal.KV3BR", "x");
        auto e = std::make_shared<StandInEngine>(real, u"C:\\Server.KV3DB");
        engine = e.get();
        tp.state().db.sharedEngine = e;
    }
    void make(dao::Engine& e, TextView path, std::initializer_list<std::u16string_view> sql) {
        auto db = e.createDatabase(path, DbConnectText(tp.state()));
        for (auto s : sql) db->execute(s);
        db->close();
    }

    TestPlatform tp;
    StandInEngine* engine = nullptr;
};

TEST_F(ServerExistsTest, TheServerAnswersForTheSuitesDataFiles) {
    struct Case {
        const char16_t* path;
        bool answer;
    };
    for (const Case& c :
         {Case{u"C:\\Texte\\Baustelle.KV3BR", true}, Case{u"C:\\Texte\\Fehlt.KV3BR", false},
          Case{u"C:\\Texte\\O'Neil.KV3BR", true}, Case{u"C:\\x\\Alt.KV3AT", true},
          Case{u"C:\\x\\Alt.KV3ET", false}, Case{u"C:\\Vorlagen\\Muster.KV3L1", true},
          Case{u"C:\\Vorlagen\\Muster.KV3LX", false}, Case{u"X:\\irgendwo\\ADRESSEN.KV3DB", true},
          Case{u"X:\\Projekt.kv3db", true}, Case{u"X:\\a\\User.KV3DB", true},
          Case{u"C:\\Skizzen\\Skizze1.png", true}, Case{u"c:\\skizzen\\Skizze2.png", false},
          Case{u"C:\\Strukturen\\Leer.xyz", true}, Case{u"C:\\P\\P1.KV3OB", true},
          Case{u"C:\\P\\P2.KV3OB", false}, Case{u"C:\\P\\objfin.KV3OB", true},
          Case{u"C:\\P\\P1.KV3KO", true}, Case{u"C:\\P\\P2.KV3KO", false},
          Case{u"C:\\P\\P1.KV3AB", true}, Case{u"C:\\P\\P2.KV3KS", true},
          Case{u"C:\\P\\P1.KV3KS", false}, Case{u"C:\\P\\P1.KV3RB", true},
          Case{u"C:\\P\\P2.KV3RB", false}, Case{u"C:\\P\\RB_Allg.KV3RB", true},
          Case{u"C:\\P\\P2.KV3EK", true}, Case{u"C:\\P\\P1.KV3EK", false},
          Case{u"C:\\P\\O'Brien.KV3OB", false}, Case{u"C:\\Daten\\Sonst.KV3DB", true},
          Case{u"C:\\Daten\\Fehlt.KV3DB", false}, Case{u"C:\\Texte\\Nurlokal.KV3BR", false},
          // A temporary file the server does not know is looked for on disk.
          Case{u"C:\\Daten\\~Temp.txt", true}, Case{u"C:\\Daten\\~Fehlt.txt", false}}) {
        EXPECT_EQ(Uexist(tp.state(), c.path), c.answer) << toUtf8(c.path);
    }
    EXPECT_TRUE(tp.ui.shown().empty());
}

TEST_F(ServerExistsTest, TheServerLayerGetsItsMarkAndQuotedValues) {
    Uexist(tp.state(), u"C:\\Texte\\O'Neil.KV3BR");
    ASSERT_FALSE(engine->queries.empty());
    EXPECT_EQ(engine->queries.back(),
              u"@Select * from KVFiles where Dateiname= 'O''Neil.KV3BR' AND Dateityp='TEXTE'");
}

TEST_F(ServerExistsTest, LocalOnlyAndDirectoriesLookAtTheDisk) {
    EXPECT_TRUE(Uexist(tp.state(), u"C:\\Texte\\Nurlokal.KV3BR", false, true));
    EXPECT_FALSE(Uexist(tp.state(), u"X:\\ADRESSEN.KV3DB", false, true));
    EXPECT_TRUE(Uexist(tp.state(), u"C:\\Daten", true));
    EXPECT_TRUE(engine->queries.empty());
}

TEST(ServerExistsLocalTest, OutsideServerModeTheServerKnowsNothing) {
    TestPlatform tp;
    EXPECT_FALSE(Server_FileExistsInKVFiles(tp.state(), u"C:\\a.KV3BR", u"TEXTE"));
    EXPECT_FALSE(Server_VorlageExists(tp.state(), u"Muster.KV3L1"));
    EXPECT_FALSE(Server_ProjectFileExists(tp.state(), u"C:\\P\\OBJFIN.KV3OB"));
    EXPECT_FALSE(Uexist(tp.state(), u"X:\\irgendwo\\ADRESSEN.KV3DB"));
    EXPECT_TRUE(tp.ui.shown().empty());
}

}  // namespace
}  // namespace adr::test
