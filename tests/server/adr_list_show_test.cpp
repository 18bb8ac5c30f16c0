// AdrList_Show: asking the post office, re-activating a running address list,
// or upgrading, finding and starting it.

#include "adr_list_fixture.h"

namespace adr::test {
namespace {

const Text kDefaultPath = u"C:\\Daten\\ADRESSEN.KV3DB";
const Text kExe = u"C:\\Programm\\DotNet\\AdrCenter.exe";

TEST_F(AdrListTest, RunningListGetsStartShowAndNothingIsStarted) {
    hub.adrCenterRunning = true;
    installAdrCenter();
    auto o = make();
    o->ModulKennung(u"LOADER");  // an upgrading module: still no upgrade while running
    o->PostID(8);
    EXPECT_EQ(o->AdrList_Show(42), 0);

    ASSERT_EQ(hub.sent.size(), 2u);
    const PostMessage& ask = hub.sent[0];
    EXPECT_EQ(ask.keyword(), u"IF_RUNNING");
    EXPECT_EQ(ask.sender, u"ADRBRIDGE");
    EXPECT_EQ(ask.arg4, 21);
    EXPECT_EQ(ask.target, u"ADRCENTER");
    EXPECT_EQ(ask.postId, 8);
    EXPECT_EQ(ask.parameter, u"");

    EXPECT_EQ(o->DataBasePath(), kDefaultPath);
    const PostMessage& show = hub.sent[1];
    EXPECT_EQ(show.keyword(), u"STARTSHOW");
    EXPECT_EQ(show.sender, u"LOADER[10301515");
    EXPECT_EQ(show.arg4, 21);
    EXPECT_EQ(show.target, u"ADRCENTER");
    EXPECT_EQ(show.postId, 8);
    int32_t id = 42;
    EXPECT_EQ(show.parameter, o->BuildStartParameters(id));

    EXPECT_TRUE(upgrades.configCalls.empty());
    EXPECT_TRUE(upgrades.adrCalls.empty());
    EXPECT_EQ(logLines(), std::vector<std::string>{"Adrcenter.exe läuft schon"});
    EXPECT_FALSE(std::filesystem::exists(tp.dir / "args.txt"));
}

TEST_F(AdrListTest, NotRunningStartsTheListWithTheQuotedParameters) {
    installAdrCenter();
    auto o = make();
    o->ModulKennung(u"KOSTEN");
    o->DataBasePath(u"C:\\Daten\\Bau.KV3DB");
    o->iFlexViewMode_Wanted(1);
    o->ISBID_Wanted(77);
    EXPECT_EQ(o->AdrList_Show(5), 0);

    EXPECT_TRUE(hub.sentWith(u"STARTSHOW").empty());
    EXPECT_TRUE(upgrades.adrCalls.empty());  // KOSTEN does not upgrade
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"**** AdrBridge ****", ":-) gefunden: " + toUtf8(kExe),
                                        "Shell " + toUtf8(kExe)}));
    // The Windows command line splitting takes the quotes off the one argument.
    EXPECT_EQ(startedArgs(),
              std::vector<std::string>{toUtf8(
                  joined({"KOSTEN[10301515", "5", "C:\\Daten\\Bau.KV3DB", "1", "77", "KOSTEN"}))});
}

TEST_F(AdrListTest, QuotesInTheClientsValuesAndBlanksInTheProgramFolderStartTheListAlike) {
    tp.ini("[Datei Verzeichnisse]\nADRESSEN=C:\\Daten\nProgramm=C:\\Tender Suite\n");
    installAdrCenter();
    std::filesystem::rename(tp.driveC() / "Programm", tp.driveC() / "Tender Suite");
    auto o = make();
    o->ModulKennung(u"KOSTEN\" --evil \"x\\");
    o->AdrList_Show(5);
    EXPECT_EQ(startedArgs(),
              std::vector<std::string>{
                  toUtf8(joined({"KOSTEN\" --evil \"x\\[10301515", "5", "C:\\Daten\\ADRESSEN.KV3DB",
                                 "0", "0", "KOSTEN\" --evil \"x\\"}))});
}

TEST_F(AdrListTest, UpgradesRunOncePerPathForUpgradingModules) {
    struct Case {
        const char16_t* modul;
        bool upgrades;
    };
    const Case cases[] = {{u"", true},          {u"LOADER", true},     {u"loader", true},
                          {u"DiVuRuDoD", true}, {u"officeWord", true}, {u"Projektliste", true},
                          {u"KOSTEN", false},   {u"LOADER2", false},   {u"XOFFICE", false},
                          {u"OFFIC", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.modul));
        upgrades = RecordingUpgrades{};
        auto o = make();
        o->ModulKennung(c.modul);
        o->DataBasePath(u"C:\\Daten\\Bau.KV3DB");
        o->AdrList_Show();
        o->DataBasePath(u"c:\\daten\\bau.kv3db");  // the same path in another letter case
        o->AdrList_Show();
        if (c.upgrades) {
            ASSERT_EQ(upgrades.configCalls.size(), 1u);
            EXPECT_TRUE(upgrades.configCalls[0].checkVersion);
            EXPECT_EQ(upgrades.configCalls[0].version, u"");
            EXPECT_FALSE(upgrades.configCalls[0].force);
            EXPECT_FALSE(upgrades.configCalls[0].replaceUnopenable);
            EXPECT_EQ(upgrades.adrCalls, std::vector<Text>{u"C:\\Daten\\Bau.KV3DB"});
        } else {
            EXPECT_TRUE(upgrades.configCalls.empty());
            EXPECT_TRUE(upgrades.adrCalls.empty());
        }
    }
}

TEST_F(AdrListTest, ANewPathOrANewObjectUpgradesAgain) {
    auto o = make();
    o->AdrList_Show();
    o->DataBasePath(u"C:\\Daten\\Zweite.KV3DB");
    o->AdrList_Show();
    auto other = make();
    other->DataBasePath(u"C:\\Daten\\Zweite.KV3DB");
    other->AdrList_Show();
    EXPECT_EQ(upgrades.adrCalls, (std::vector<Text>{kDefaultPath, u"C:\\Daten\\Zweite.KV3DB",
                                                    u"C:\\Daten\\Zweite.KV3DB"}));
    EXPECT_EQ(upgrades.configCalls.size(), 3u);
}

TEST_F(AdrListTest, TheBareDefaultNameBecomesTheFullDefaultPath) {
    for (const char16_t* bare : {u"adressen.kv3db", u"ADRESSEN.KV3DB", u""}) {
        upgrades = RecordingUpgrades{};
        auto o = make();
        o->DataBasePath(bare);
        o->AdrList_Show();
        EXPECT_EQ(o->DataBasePath(), kDefaultPath);
        EXPECT_EQ(upgrades.adrCalls,
                  std::vector<Text>{kDefaultPath});  // upgraded with the full path
    }
}

TEST_F(AdrListTest, AMissingDirectoryKeyLeavesTheBareNameAfterTheInstallationBox) {
    tp.ini("[Datei Verzeichnisse]\nProgramm=C:\\Programm\n");
    auto o = make();
    o->AdrList_Show();
    EXPECT_EQ(o->DataBasePath(), u"ADRESSEN.KV3DB");
    ASSERT_FALSE(tp.ui.shown().empty());
    EXPECT_EQ(tp.ui.shown()[0].title, u"INSTALLATIONS-FEHLER");
}

TEST_F(AdrListTest, AMissingProgramIsLoggedAndStillAnswersZero) {
    auto o = make();
    o->ModulKennung(u"KOSTEN");
    EXPECT_EQ(o->AdrList_Show(1), 0);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"**** AdrBridge ****", ":-( nicht gefunden",
                                                    "Shell " + toUtf8(kExe)}));
    EXPECT_TRUE(tp.ui.shown().empty());
}

TEST_F(AdrListTest, TheUnreadArgumentsChangeNothing) {
    hub.adrCenterRunning = true;
    std::vector<Text> shown;
    for (int variant = 0; variant < 2; ++variant) {
        hub.sent.clear();
        auto o = make();
        std::optional<int32_t> id = 9, hwnd;
        std::optional<bool> takeDataShow, newForm;
        if (variant == 1) {
            takeDataShow = true;
            newForm = true;
            hwnd = 0x1234;
        }
        EXPECT_EQ(o->AdrList_Show(id, takeDataShow, newForm, hwnd), 0);
        ASSERT_EQ(hub.sentWith(u"STARTSHOW").size(), 1u);
        shown.push_back(hub.sentWith(u"STARTSHOW")[0].parameter);
        EXPECT_EQ(id, 9);
    }
    EXPECT_EQ(shown[0], shown[1]);
}

TEST_F(AdrListTest, WithoutAPostOfficeShowDoesNothing) {
    hub.canCreate = false;
    installAdrCenter();
    auto o = make();
    EXPECT_FALSE(o->hasPostOffice());
    EXPECT_EQ(o->AdrList_Show(), 0);
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(upgrades.adrCalls.empty());
}

TEST_F(AdrListTest, ShowConnectsAPostOfficeThatWasMissingAtConstruction) {
    hub.canCreate = false;
    auto o = make();
    hub.canCreate = true;
    hub.adrCenterRunning = true;
    o->AdrList_Show();
    EXPECT_TRUE(o->hasPostOffice());
    EXPECT_EQ(hub.sentWith(u"STARTSHOW").size(), 1u);
}

}  // namespace
}  // namespace adr::test
