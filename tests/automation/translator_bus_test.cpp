// TRT with the suite's translation component on the session bus: a
// translator written in Python, running or started by the bus.

#include "automation/bus_translator.h"

#include <fstream>

#include "automation/apartment.h"

#include "bus_world.h"
#include "db/language_translation.h"
#include "db/password.h"
#include "messages/translate.h"
#include "runtime/dao/dao.h"
#include "support/test_platform.h"
#include "text/json.h"

namespace adr::test {
namespace {

const std::string kScript =
    std::string(ADRBRIDGE_SOURCE_DIR) + "/tests/automation/data/translator.py";

bool pythonDbus() {
    return std::system("/usr/bin/python3 -c 'import dbus, gi' >/dev/null 2>&1") == 0;
}

class TranslatorBusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!pythonDbus()) GTEST_SKIP() << "python3-dbus is not installed";
        connection = world.connect();
        // A language database that knows the text too: the component comes first.
        std::filesystem::create_directories(tp.driveC() / "Sys");
        tp.ini("[Datei Verzeichnisse]\nSYSTEM=C:\\Sys\n[Programm Version]\nSprache=3\n");
        auto engine = dao::makeSqliteEngine(tp.fs);
        auto db = engine->createDatabase(u"C:\\Sys\\Language2.kv3db", DbConnectText(tp.state()));
        db->execute(
            u"CREATE TABLE Ausgaben (ID COUNTER, Original TEXT(255), Uebersetzt2 TEXT(255), "
            u"Uebersetzt3 TEXT(255))");
        db->execute(
            u"CREATE TABLE Beschriftung (ID COUNTER, Original TEXT(255), "
            u"Uebersetzt2 TEXT(255), Uebersetzt3 TEXT(255))");
        db->execute(
            u"INSERT INTO Ausgaben (Original, Uebersetzt3) VALUES ('Speichern', 'Enregistrer')");
        db->close();
        installTranslation(tp.state());
        tp.state().messages.translatorFactory = bus::busTranslatorFactory(connection.get());
    }

    // The translator's record: one JSON object per call.
    std::vector<Json> calls() {
        std::vector<Json> out;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
        return out;
    }

    BusWorld world;
    std::unique_ptr<sdbus::IConnection> connection;
    TestPlatform tp;
    const std::string record = (world.dir / "translator.jsonl").string();
};

TEST_F(TranslatorBusTest, ARunningComponentIsPreferredAndGetsTheArgumentsInOrder) {
    ChildProcess translator({"/usr/bin/python3", kScript, record}, world.env());
    ASSERT_TRUE(world.waitForOwner(bus::kTranslatorName, true)) << translator.output();

    Text language, application;
    EXPECT_EQ(TRT(tp.state(), u"Speichern", language, application), u"EN:Speichern");
    EXPECT_EQ(language, u"2");  // given back by reference
    EXPECT_EQ(application, u"adrbridge");
    Text customerLanguage = u"3", program = u"Kalkulation";
    EXPECT_EQ(
        TRT(tp.state(), u"Preis", customerLanguage, program, /*bDontAdd=*/false, u"Sonder", 7),
        u"EN:Preis");
    // Control names and blank texts never reach it.
    EXPECT_EQ(TRT(tp.state(), u"txtName"), u"txtName");
    EXPECT_EQ(TRT(tp.state(), u"  "), u"  ");
    TrtClose(tp.state(), true);

    const auto c = calls();
    ASSERT_EQ(c.size(), 4u);
    // The language number first, then the eight arguments in their order:
    // text, language, program, don't-add (always-add is off), three left out,
    // customer key.
    EXPECT_EQ(c[0], Json::parse(R"({"call":"Set","property":"TransKZ","value":3})"));
    EXPECT_EQ(c[1].at("args"), Json::parse(R"(["Speichern","","adrbridge",true,0,0,0,""])"));
    EXPECT_EQ(c[2].at("args"), Json::parse(R"(["Preis","3","Kalkulation",true,0,0,0,
                                                "GETKUNDENTRT4GERMAN|7|Sonder"])"));
    EXPECT_EQ(c[3].at("call"), "CloseTrtGlobal");
}

TEST_F(TranslatorBusTest, AnActivatableComponentIsStartedByTheBus) {
    std::ofstream(world.dir / "data" / "dbus-1" / "services" / "kv_Translate.cls_Trans.service")
        << "[D-BUS Service]\nName=kv_Translate.cls_Trans\nExec=/usr/bin/python3 " << kScript << " "
        << record << "\n";
    auto proxy = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    proxy->callMethod("ReloadConfig").onInterface("org.freedesktop.DBus");
    EXPECT_FALSE(world.hasOwner(bus::kTranslatorName));
    EXPECT_EQ(TRT(tp.state(), u"Speichern"), u"EN:Speichern");
    EXPECT_TRUE(world.hasOwner(bus::kTranslatorName));
}

TEST_F(TranslatorBusTest, WithoutAComponentTheLanguageDatabaseAnswers) {
    EXPECT_EQ(TRT(tp.state(), u"Speichern"), u"Enregistrer");
    // Asked once only.
    ChildProcess translator({"/usr/bin/python3", kScript, record}, world.env());
    ASSERT_TRUE(world.waitForOwner(bus::kTranslatorName, true));
    EXPECT_EQ(TRT(tp.state(), u"Speichern"), u"Enregistrer");
    EXPECT_TRUE(calls().empty());
}

TEST_F(TranslatorBusTest, WhileOneCallWaitsOtherWorkIsTranslatedAndItsEndTakesNothingAway) {
    // The component never answers texts that start with "Halt".
    ChildProcess translator({"/usr/bin/python3", kScript, record, "Halt"}, world.env());
    ASSERT_TRUE(world.waitForOwner(bus::kTranslatorName, true)) << translator.output();
    tp.setEnv("ADRBRIDGE_TRANSLATOR_TIMEOUT_MS", "3000");
    bus::Apartment apartment(*connection);
    tp.state().messages.translatorFactory = bus::busTranslatorFactory(connection.get(), &apartment);

    Text held, other, afterClose;
    bool heldWasWaiting = false;
    apartment.post([&] { held = TRT(tp.state(), u"Halten"); });
    apartment.post([&] {
        // Other work, while the first waits for its answer.
        apartment.unlocked([&] { eventually([&] { return calls().size() >= 2; }); });
        other = TRT(tp.state(), u"Speichern");
        // An object ends and lets go of the component the first call waits on.
        TrtClose(tp.state(), true);
        afterClose = TRT(tp.state(), u"Laden");
        heldWasWaiting = held.empty();
    });
    ASSERT_TRUE(apartment.run([&] { return apartment.idle(); }, std::chrono::seconds(30)));

    EXPECT_TRUE(heldWasWaiting);
    EXPECT_EQ(other, u"EN:Speichern");
    EXPECT_EQ(afterClose, u"EN:Laden");
    // The waiting call ended at its timeout and left its text as it was.
    EXPECT_EQ(held, u"Halten");
    // The component let go is closed after its last call has ended, not under
    // it; the next text made a new one.
    std::vector<std::string> order;
    for (const Json& c : calls())
        order.push_back(c.at("call").get<std::string>() +
                        (c.contains("args") ? " " + c.at("args")[0].get<std::string>() : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"Set", "GetTrt Halten", "GetTrt Speichern", "Set",
                                               "GetTrt Laden", "CloseTrtGlobal"}));
}

TEST_F(TranslatorBusTest, TheSettingNoneNeverAsksTheBus) {
    ChildProcess translator({"/usr/bin/python3", kScript, record}, world.env());
    ASSERT_TRUE(world.waitForOwner(bus::kTranslatorName, true));
    tp.setEnv("ADRBRIDGE_TRANSLATOR", "none");
    EXPECT_EQ(TRT(tp.state(), u"Speichern"), u"Enregistrer");
    EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace adr::test
