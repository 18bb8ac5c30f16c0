// KV_CONFIG_Konvertierung on configuration databases made from sql/: the
// release (KV_CONFIG.sql) merged into an installation of 2015.

#include <gtest/gtest.h>

#include <filesystem>

#include "db/held_database.h"
#include "text/number.h"
#include "upgrade/config_upgrade.h"
#include "upgrade_fixture.h"

namespace adr::test {
namespace {

using Row = std::map<Text, Text>;

// Tests KV_CONFIG_Konvertierung, which brings the configuration database kConfigDb up to the
// release database kReleaseConfig. The release is built from the current scripts before every
// test. A test may also build a target from the 2015 scripts, with extra SQL run after them. It
// then calls the conversion through convert and checks row snapshots, the ConfigUpgradeReport
// fields, the dialogs recorded in tp.ui and st().upgrade.configUpgradeDone. Rows are compared as
// multisets of column-to-text maps, so order is ignored but duplicates count; settingRow builds
// Settings rows in the snapshot's text form, with True/False for IsSystem and "<null>" for an
// absent Username. ConfigNothingLostTest first counts the database calls of one whole merge, then
// fails or kills the merge at each call in turn and checks that the target is untouched or fully
// merged and that a rerun finishes.
Row settingRow(const Text& gruppe, const Text& bereich, const Text& setting, bool system,
               const Text& user, const Text& date) {
    return {{u"Gruppe", gruppe},
            {u"Bereich", bereich},
            {u"Setting", setting},
            {u"IsSystem", system ? u"True" : u"False"},
            {u"Username", user.empty() ? Text(u"<null>") : user},
            {u"Aktualisierung", date}};
}

// Passes the flags straight through and throws away the version text the conversion writes back.
// The defaults are: check the version, no force, no replacement of an unopenable target, no
// report. The fixture uses it with st(), and the child entry uses it with its own ProcessState.
bool convertConfig(ProcessState& st, bool checkVersion = true, bool force = false,
                   bool replaceUnopenable = false, ConfigUpgradeReport* report = nullptr) {
    Text version;
    return KV_CONFIG_Konvertierung(st, checkVersion, version, force, replaceUnopenable, report);
}

// Fixture whose helpers all work on st() and on the two database paths of UpgradeTest.
class ConfigUpgradeTest : public UpgradeTest {
  protected:
    void SetUp() override {
        UpgradeTest::SetUp();
        // Only the release is built here; the target stays absent until a test creates it, which
        // the first test depends on.
        fromScripts(kReleaseConfig, {"KV_CONFIG_structure.sql", "KV_CONFIG.sql"});
    }
    // Builds the target as an installation whose ConfigVers reads 2015.2, then runs the extra
    // statements in sql on it.
    void installation2015(const std::vector<std::u16string_view>& sql = {}) {
        fromScripts(kConfigDb, {"KV_CONFIG_structure.sql", "KV_CONFIG_2015.sql"}, sql);
    }
    bool convert(bool checkVersion = true, bool force = false, bool replaceUnopenable = false,
                 ConfigUpgradeReport* report = nullptr) {
        return convertConfig(st(), checkVersion, force, replaceUnopenable, report);
    }
    // Reads the first ConfigVers row of the snapshot and returns empty text if the table has no
    // rows; at() throws if the snapshot has no ConfigVers table at all.
    Text version(TextView path) {
        auto rows = snapshot(path).rows.at(u"ConfigVers");
        return rows.empty() ? Text() : rows.begin()->at(u"Vers_Kennung");
    }
    // Gives the target's rows as a multiset, so an expected set must list every row, duplicates
    // included.
    std::multiset<Row> rows(TextView table) { return snapshot(kConfigDb).rows.at(Text(table)); }
};

TEST_F(ConfigUpgradeTest, AMissingTargetIsCopiedAndTheNextCallFindsItCurrent) {
    ConfigUpgradeReport report;
    // With no target present, the conversion copies the release file instead of merging.
    EXPECT_TRUE(convert(true, false, false, &report));
    EXPECT_EQ(report.fetched, structure::kCopied);
    EXPECT_FALSE(report.merged);
    EXPECT_EQ(snapshot(kConfigDb).rows, snapshot(kReleaseConfig).rows);
    // A copy alone does not set the done flag; only the next call, which finds the copy at the
    // release's version, sets it.
    EXPECT_FALSE(st().upgrade.configUpgradeDone);
    EXPECT_TRUE(convert(true, false, false, &report));
    EXPECT_FALSE(report.merged);
    EXPECT_TRUE(st().upgrade.configUpgradeDone);
    // A fresh report, so skipped cannot be left over from the earlier calls.
    ConfigUpgradeReport again;
    EXPECT_TRUE(convert(true, false, false, &again));
    EXPECT_TRUE(again.skipped);
}

TEST_F(ConfigUpgradeTest, AnOlderInstallationGetsTheReleaseRowsAndKeepsItsOwn) {
    installation2015();
    ConfigUpgradeReport report;
    EXPECT_TRUE(convert(true, false, false, &report));
    EXPECT_TRUE(report.merged);
    EXPECT_FALSE(report.refreshedFromRelease);
    // versionBefore holds the target's version as read before the merge; afterwards the target
    // carries the release's 2016.1.
    EXPECT_EQ(report.versionBefore, u"2015.2");
    EXPECT_EQ(version(kConfigDb), u"2016.1");
    EXPECT_TRUE(st().upgrade.configUpgradeDone);

    const auto flex = rows(u"FlexConfig");
    // The release's rows replace the target's of the same name; the user's own stays.
    EXPECT_EQ(
        flex,
        (std::multiset<Row>{
            {{u"Flexname", u"AdrListe"},
             {u"XMLData", u"<flex><col name=\"Name1\" width=\"200\"/><col name=\"Ort\"/></flex>"},
             {u"Aktualisierung", u"01.03.2016"}},
            {{u"Flexname", u"SBListe"},
             {u"XMLData", u"<flex><col name=\"SB_Name\"/></flex>"},
             {u"Aktualisierung", u"01.03.2016"}},
            {{u"Flexname", u"BankListe"},
             {u"XMLData", u"<flex><col name=\"IBAN\"/><col name=\"BIC\"/></flex>"},
             {u"Aktualisierung", u"01.03.2016"}},
            {{u"Flexname", u"MeineListe"},
             {u"XMLData", u"<flex><col name=\"Ort\"/></flex>"},
             {u"Aktualisierung", u"20.11.2015"}},
        }));
    // Three profiles remain: the user's Meier profile from 2015, the release's $DEFAULT with the
    // release date, and one more that this test does not spell out.
    const auto profiles = rows(u"FlexProfiles");
    EXPECT_EQ(profiles.size(), 3u);
    EXPECT_TRUE(profiles.contains({{u"Flexname", u"AdrListe"},
                                   {u"Profilename", u"Meier"},
                                   {u"XMLData", u"<profile sort=\"PLZ\"/>"},
                                   {u"IstAllgemein", u"False"},
                                   {u"Aktualisierung", u"20.11.2015"}}));
    EXPECT_TRUE(profiles.contains({{u"Flexname", u"AdrListe"},
                                   {u"Profilename", u"$DEFAULT"},
                                   {u"XMLData", u"<profile sort=\"Name1\"/>"},
                                   {u"IstAllgemein", u"True"},
                                   {u"Aktualisierung", u"01.03.2016"}}));
    // The Meier row survives next to the release's Name1;Ort row with the same Gruppe and Bereich,
    // so the Username tells the two rows apart; Drucken/Rand exists only in 2015 and keeps its
    // 2015 date.
    EXPECT_EQ(rows(u"Settings"),
              (std::multiset<Row>{
                  settingRow(u"Adressen", u"Suche", u"Name1;Ort", false, u"", u"01.03.2016"),
                  settingRow(u"Adressen", u"", u"Standard", false, u"", u"01.03.2016"),
                  settingRow(u"Drucken", u"Rand", u"20", false, u"", u"20.11.2015"),
                  settingRow(u"Adressen", u"Suche", u"PLZ", false, u"Meier", u"20.11.2015"),
                  settingRow(u"System", u"Waehrung", u"EUR", true, u"", u"01.03.2016"),
                  settingRow(u"System", u"Bank", u"SEPA", true, u"", u"01.03.2016"),
              }));
    // The report holds one entry per merged table.
    ASSERT_EQ(report.tables.size(), 3u);
    EXPECT_EQ(report.tables[2].removed, 1);  // "Fax", which the release no longer ships
}

TEST_F(ConfigUpgradeTest, AnEqualOrNewerTargetIsNotMerged) {
    // Both texts compare as not older than the release's 2016.1: the first is equal, and "2017"
    // sorts above "2016.1" at its fourth character.
    for (const char* v : {"2016.1", "2017"}) {
        SCOPED_TRACE(v);
        // The target is removed first so that installation2015 builds a fresh file on each pass.
        removeDb(kConfigDb);
        installation2015({});
        run(kConfigDb, {fromUtf8(std::string("UPDATE ConfigVers SET Vers_Kennung = '") + v + "'")});
        const Snapshot before = snapshot(kConfigDb);
        ConfigUpgradeReport report;
        // Even with force set, a target that is not older is left alone, down to its rows.
        EXPECT_TRUE(convert(true, /*force=*/true, false, &report));
        EXPECT_FALSE(report.merged);
        EXPECT_EQ(snapshot(kConfigDb).rows, before.rows);
    }
}

TEST_F(ConfigUpgradeTest, ADefaultProfileWithTheReleaseDateStaysAsTheUserLeftIt) {
    // The Access date #03/01/2016# is month/day, so the snapshot shows it as 01.03.2016, the same
    // date as the release's default profile.
    installation2015(
        {u"UPDATE FlexProfiles SET XMLData = 'mine', Aktualisierung = #03/01/2016# "
         u"WHERE Profilename = '$DEFAULT'"});
    EXPECT_TRUE(convert());
    int mine = 0;
    // Exactly one row with 'mine' means the user's default was neither overwritten by the
    // release's nor duplicated beside it.
    for (const Row& r : rows(u"FlexProfiles")) mine += r.at(u"XMLData") == u"mine";
    EXPECT_EQ(mine, 1);
}

TEST_F(ConfigUpgradeTest, QuotesInKeysMergeLikeAnyOtherValue) {
    installation2015({u"INSERT INTO FlexConfig (Flexname, XMLData) VALUES ('O''Brien', 'alt')",
                      u"INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem) VALUES "
                      u"('Kunde''s', 'A''B', 'alt', False)"});
    // Both databases get the same quoted keys with different values; the release also gets a
    // Gruppe whose quotes and equality sign would change a criterion's meaning if the quoting were
    // lost.
    run(kReleaseConfig, {u"INSERT INTO FlexConfig (Flexname, XMLData) VALUES ('O''Brien', 'neu')",
                         u"INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem) VALUES "
                         u"('Kunde''s', 'A''B', 'neu', False)",
                         u"INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem) VALUES "
                         u"('x'' or ''1''=''1', '', 'neu', False)"});
    EXPECT_TRUE(convert());
    int brien = 0, kunde = 0;
    for (const Row& r : rows(u"FlexConfig"))
        if (r.at(u"Flexname") == u"O'Brien") {
            ++brien;
            EXPECT_EQ(r.at(u"XMLData"), u"neu");
        }
    for (const Row& r : rows(u"Settings"))
        if (r.at(u"Gruppe") == u"Kunde's") {
            ++kunde;
            EXPECT_EQ(r.at(u"Setting"), u"neu");
        }
    // The count of eight is the six Settings rows a plain 2015 merge leaves, plus the one Kunde's
    // row, plus the release's row with the quoted Gruppe added as a new row.
    EXPECT_EQ(brien, 1);
    EXPECT_EQ(kunde, 1);
    // The quoted criteria matched nothing else.
    EXPECT_EQ(rows(u"Settings").size(), 8u);
}

TEST_F(ConfigUpgradeTest, NullAndEmptyKeysMatchEachOther) {
    // In the target the Bereich key and the Flexname are NULL; in the release they are empty text.
    installation2015(
        {u"INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem) VALUES "
         u"('Leer', NULL, 'alt', False)",
         u"INSERT INTO FlexConfig (Flexname, XMLData) VALUES (NULL, 'alt')"});
    run(kReleaseConfig, {u"INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem) VALUES "
                         u"('Leer', '', 'neu', False)",
                         u"INSERT INTO FlexConfig (Flexname, XMLData) VALUES ('', 'neu')"});
    EXPECT_TRUE(convert());
    int leer = 0, unnamed = 0;
    for (const Row& r : rows(u"Settings"))
        if (r.at(u"Gruppe") == u"Leer") {
            ++leer;
            EXPECT_EQ(r.at(u"Setting"), u"neu");
        }
    // The empty name counted here comes from the release row, since the snapshot writes NULL as
    // "<null>" rather than as empty text.
    for (const Row& r : rows(u"FlexConfig")) unnamed += r.at(u"Flexname").empty();
    EXPECT_EQ(leer, 1);
    EXPECT_EQ(unnamed, 1);
    // A second merge finds the same rows and adds nothing.
    const auto once = snapshot(kConfigDb).rows;
    // The version is current after the first merge, so checkVersion off and force on are needed to
    // make a second merge run at all.
    EXPECT_TRUE(convert(/*checkVersion=*/false, /*force=*/true));
    EXPECT_EQ(snapshot(kConfigDb).rows, once);
}

TEST_F(ConfigUpgradeTest, TenThousandReleaseRowsOfOneKeyBecomeOneRow) {
    installation2015();
    {
        // The 10000 inserts run in one transaction on a check connection, which is closed at the
        // end of this block before the conversion opens the release.
        auto db = openForCheck(kReleaseConfig);
        db->beginTrans();
        for (int i = 0; i < 10000; ++i)
            db->execute(
                u"INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem) VALUES "
                u"('Gleich', 'Gleich', '" +
                intToText(i) + u"', False)");
        db->commitTrans();
        db->close();
    }
    EXPECT_TRUE(convert());
    int same = 0;
    // All 10000 rows share Gruppe, Bereich and a NULL Username and differ only in Setting, so they
    // collapse to one row.
    for (const Row& r : rows(u"Settings")) same += r.at(u"Gruppe") == u"Gleich";
    EXPECT_EQ(same, 1);
}

TEST_F(ConfigUpgradeTest, AnEmptyStructureTargetIsRefreshedAndOneWithOwnRowsIsMerged) {
    // An installation that holds nothing but the rows of its release.
    fromScripts(kConfigDb, {"KV_CONFIG_structure.sql", "KV_CONFIG.sql"},
                {u"UPDATE ConfigVers SET Vers_Kennung = '2015.1'",
                 u"DELETE FROM FlexConfig WHERE Flexname = 'BankListe'"});
    run(kReleaseConfig, {u"INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem) VALUES "
                         u"('Neu', 'A', 'x', True)"});
    ConfigUpgradeReport report;
    EXPECT_TRUE(convert(true, false, false, &report));
    EXPECT_TRUE(report.refreshedFromRelease);
    EXPECT_FALSE(report.merged);
    // Refreshed means the target now equals the release, including the Neu row added to the
    // release just above.
    EXPECT_EQ(snapshot(kConfigDb).rows, snapshot(kReleaseConfig).rows);

    // A user's own setting, or a row the release does not ship, keeps the file.
    for (std::u16string_view own :
         {u"INSERT INTO Settings (Gruppe, Bereich, Setting, IsSystem, Username) VALUES "
          u"('Adressen', 'Suche', 'PLZ', False, 'Meier')",
          u"INSERT INTO FlexConfig (Flexname, XMLData) VALUES ('MeineListe', 'x')"}) {
        removeDb(kConfigDb);
        fromScripts(kConfigDb, {"KV_CONFIG_structure.sql", "KV_CONFIG.sql"},
                    {u"UPDATE ConfigVers SET Vers_Kennung = '2015.1'", own});
        ConfigUpgradeReport kept;
        EXPECT_TRUE(convert(true, /*force=*/true, false, &kept));
        EXPECT_FALSE(kept.refreshedFromRelease);
        EXPECT_TRUE(kept.merged);
        EXPECT_EQ(rows(u"Settings").size() + rows(u"FlexConfig").size(),
                  snapshot(kReleaseConfig).rows.at(u"Settings").size() +
                      snapshot(kReleaseConfig).rows.at(u"FlexConfig").size() + 1);
    }
}

// The small-target rule would replace the file under another program's open
// connection; the target is merged instead, and that connection goes on.
TEST_F(ConfigUpgradeTest, AReleaseOnlyTargetThatIsOpenElsewhereIsMergedNotReplaced) {
    // The target is either open on a connection in this process or held shared by a second process
    // through HeldDatabase.
    for (const bool otherProcess : {false, true}) {
        SCOPED_TRACE(otherProcess ? "open in another process" : "open in this process");
        removeDb(kConfigDb);
        fromScripts(kConfigDb, {"KV_CONFIG_structure.sql", "KV_CONFIG.sql"},
                    {u"UPDATE ConfigVers SET Vers_Kennung = '2015.1'"});
        std::shared_ptr<dao::Database> mine;
        std::unique_ptr<HeldDatabase> held;
        if (otherProcess) {
            held = std::make_unique<HeldDatabase>(tp, kConfigDb, DbConnectText(st()),
                                                  HeldDatabase::How::Shared);
            ASSERT_TRUE(held->held());
        } else {
            mine = openForCheck(kConfigDb);
        }
        // The path stored here is compared with the target's host path afterwards, so that a file
        // put in its place would fail the check.
        const auto was = secondName(kConfigDb);
        ConfigUpgradeReport report;
        EXPECT_TRUE(convert(true, /*force=*/true, false, &report));
        EXPECT_FALSE(report.refreshedFromRelease);
        EXPECT_TRUE(report.inUseMerged);
        EXPECT_TRUE(report.merged);
        // The same file, not a copy put in its place.
        EXPECT_TRUE(std::filesystem::equivalent(tp.host(kConfigDb), was));
        // The report's description must carry the line about the merge made in place of a
        // replacement.
        bool logged = false;
        for (const Text& line : describe(report))
            logged = logged || line.find(u"open in another program: merged instead of replaced") !=
                                   Text::npos;
        EXPECT_TRUE(logged);
        // Only the in-process connection can be queried: it must read the merged version and still
        // be able to insert.
        if (mine) {
            // The other connection sees the merge and keeps writing.
            auto rs = mine->openRecordset(u"Select Vers_Kennung from ConfigVers");
            EXPECT_EQ(rs->field(u"Vers_Kennung")->value().toText(), u"2016.1");
            rs->close();
            mine->execute(u"INSERT INTO FlexConfig (Flexname, XMLData) VALUES ('Eigen', 'x')");
            mine->close();
            int eigen = 0;
            for (const Row& r : rows(u"FlexConfig")) eigen += r.at(u"Flexname") == u"Eigen";
            EXPECT_EQ(eigen, 1);
        }
        // The other process lets go before the version is read back.
        if (held) held->end();
        EXPECT_EQ(version(kConfigDb), u"2016.1");
    }
}

// A program outside the library shows only through SQLite's locks: its
// write keeps the file from being replaced, and the merge fails until it ends.
TEST_F(ConfigUpgradeTest, AReleaseOnlyTargetInAWriteOfAProgramOutsideTheLibraryIsNotReplaced) {
    fromScripts(kConfigDb, {"KV_CONFIG_structure.sql", "KV_CONFIG.sql"},
                {u"UPDATE ConfigVers SET Vers_Kennung = '2015.1'"});
    const auto was = secondName(kConfigDb);
    // The held connection keeps a write lock on the target for the conversion's whole first call.
    HeldDatabase other(tp, kConfigDb, DbConnectText(st()), HeldDatabase::How::WriteLock);
    ASSERT_TRUE(other.held());
    ConfigUpgradeReport report;
    // Under the lock the conversion returns false, gives a reason and changes neither the file nor
    // its version.
    EXPECT_FALSE(convert(true, false, false, &report));
    EXPECT_FALSE(report.refreshedFromRelease);
    EXPECT_FALSE(report.merged);
    EXPECT_FALSE(report.reason.empty());
    other.end();
    EXPECT_TRUE(std::filesystem::equivalent(tp.host(kConfigDb), was));
    EXPECT_EQ(version(kConfigDb), u"2015.1");
    // Once it is free, the next call does the work.
    EXPECT_TRUE(convert(true, false, false, &report));
    EXPECT_EQ(version(kConfigDb), u"2016.1");
}

// Also for root, whom the file system would let write it.
TEST_F(ConfigUpgradeTest, AReadOnlyTargetIsNeitherReplacedNorMergedAndTheReasonIsTold) {
    // Runs once with a target that only holds release rows, which would otherwise be replaced, and
    // once with a target that would be merged.
    for (const bool releaseOnly : {false, true}) {
        SCOPED_TRACE(releaseOnly ? "release rows only" : "an installation of 2015");
        removeDb(kConfigDb);
        if (releaseOnly)
            fromScripts(kConfigDb, {"KV_CONFIG_structure.sql", "KV_CONFIG.sql"},
                        {u"UPDATE ConfigVers SET Vers_Kennung = '2015.1'"});
        else
            installation2015();
        // Leaves only read permission for the owner, so neither a replacement nor a merge may
        // write.
        std::filesystem::permissions(tp.host(kConfigDb), std::filesystem::perms::owner_read);
        const Snapshot before = snapshot(kConfigDb);
        ConfigUpgradeReport report;
        EXPECT_FALSE(convert(true, /*force=*/true, false, &report));
        EXPECT_FALSE(report.refreshedFromRelease);
        EXPECT_FALSE(report.merged);
        EXPECT_EQ(snapshot(kConfigDb).rows, before.rows);
        // The last line of the description names the failure and the target path.
        EXPECT_EQ(describe(report).back(),
                  u"failed: 3027 the database is read-only: " + Text(kConfigDb));
        EXPECT_FALSE(st().upgrade.configUpgradeDone);
        // Full permissions come back so the next pass can remove and rebuild the file.
        std::filesystem::permissions(tp.host(kConfigDb), std::filesystem::perms::owner_all);
    }
}

TEST_F(ConfigUpgradeTest, VersionTextsOfOldOrBrokenReleases) {
    struct Case {
        const char* release;
        bool merged;
    };
    // Text order decides the merge; a year below 2013 (or none) also gives the box.
    const std::vector<Case> cases = {{"2012.9", false}, {"", false}, {"20", false}, {"abcd", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("release version '") + c.release + "'");
        removeDb(kConfigDb);
        installation2015();
        run(kReleaseConfig,
            {fromUtf8(std::string("UPDATE ConfigVers SET Vers_Kennung = '") + c.release + "'")});
        // Clearing the recorded dialogs lets the check see only this pass's box.
        tp.ui.clear();
        ConfigUpgradeReport report;
        EXPECT_FALSE(convert(true, /*force=*/true, false, &report));
        EXPECT_EQ(report.merged, c.merged);
        EXPECT_EQ(describe(report).back(),
                  u"failed: wrong version of the release's structure file: '" +
                      fromUtf8(c.release) + u"'");
        ASSERT_EQ(tp.ui.shown().size(), 1u);
        EXPECT_EQ(tp.ui.shown()[0].style, 4144);
        EXPECT_EQ(tp.ui.shown()[0].title, u"KV_CONFIG Konvertierung");
        EXPECT_EQ(tp.ui.shown()[0].text, u"Falsche Dateiversion:\nC:\\Strukturen\\KV_CONFIG.KV3DB");
        EXPECT_FALSE(st().upgrade.configUpgradeDone);
    }
}

TEST_F(ConfigUpgradeTest, AStructureFileThatCannotBeCopiedGivesTheBoxAndFalse) {
    // Without the release file the copy fails; the box then has an empty title and names the
    // structure file's path.
    removeDb(kReleaseConfig);
    tp.ui.clear();
    EXPECT_FALSE(convert());
    ASSERT_FALSE(tp.ui.shown().empty());
    EXPECT_EQ(tp.ui.shown().back().style, 4144);
    EXPECT_EQ(tp.ui.shown().back().title, u"");
    EXPECT_EQ(tp.ui.shown().back().text,
              u"Kopieren der Datei fehlgeschlagen!\nC:\\Strukturen\\KV_CONFIG.KV3DB");
    EXPECT_FALSE(st().upgrade.configUpgradeDone);
}

TEST_F(ConfigUpgradeTest, AnUnopenableTargetFailsOrIsReplacedWhenAsked) {
    // The target exists but holds plain text, so it cannot be opened as a database.
    tp.writeFile(kConfigDb, "no database at all");
    // On a developer machine the open failure shows a box titled bIstEntwicklung, and the
    // conversion returns false.
    st().config.developerMachine = true;
    EXPECT_FALSE(convert());
    ASSERT_FALSE(tp.ui.shown().empty());
    EXPECT_EQ(tp.ui.shown().back().title, u"bIstEntwicklung");
    EXPECT_EQ(tp.ui.shown().back().style, 4144);
    // rfind with start 0 finds the text only at position 0, so this checks that the box text
    // begins with the error prefix.
    EXPECT_EQ(tp.ui.shown().back().text.rfind(u"Fehler bei KV_CONFIg_Konvertierung\nFehler: ", 0),
              0u);
    ConfigUpgradeReport report;
    // With replaceUnopenable the broken file is replaced, and the target ends at the release's
    // version.
    EXPECT_TRUE(convert(true, false, /*replaceUnopenable=*/true, &report));
    EXPECT_TRUE(report.replacedUnopenable);
    EXPECT_EQ(version(kConfigDb), u"2016.1");
}

TEST_F(ConfigUpgradeTest, AMergeShowsTheMeterByTableAndACurrentDatabaseShowsNothing) {
    installation2015();
    const auto log = tp.dir / "progress.log";
    // The environment variable sends the progress meter's text to this log file.
    tp.setEnv("ADRBRIDGE_PROGRESS_LOG", hostPathUtf8(log));
    EXPECT_TRUE(convert());
    std::string all;
    {
        std::ifstream in(log);
        all.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The merge writes a "Konvertierung: " line naming each of the three tables.
    for (const char* table : {"FlexConfig", "FlexProfiles", "Settings"})
        EXPECT_NE(all.find(std::string("Konvertierung: ") + table), std::string::npos) << all;
    std::filesystem::remove(log);
    // With the target now current, a forced call does no merge and does not create the log again.
    EXPECT_TRUE(convert(true, /*force=*/true));
    EXPECT_FALSE(std::filesystem::exists(log));
}

// The merge with a failure at a database call, and with the process killed
// before a call: the target stays as it was until the commit, and a rerun
// ends where an uninterrupted merge ends.
class ConfigNothingLostTest : public ConfigUpgradeTest {
  protected:
    // Builds the 2015 target, keeps a pristine copy of it, and records its rows before and after
    // one clean merge as the only two states allowed later.
    void SetUp() override {
        ConfigUpgradeTest::SetUp();
        installation2015();
        pristine = tp.dir / "pristine.KV3DB";
        std::filesystem::copy_file(tp.host(kConfigDb), pristine);
        before = snapshot(kConfigDb);
        EXPECT_TRUE(convert());
        merged = snapshot(kConfigDb);
        // If the merge changed nothing, the checks below could not tell untouched from merged.
        ASSERT_NE(merged.rows, before.rows);
    }
    // Resets the shared engine and the done flag, then copies the pristine file back, so each run
    // starts like the first.
    void restore() {
        st().db.sharedEngine.reset();
        st().upgrade.configUpgradeDone = false;
        copyDb(pristine, kConfigDb);
    }
    // Any state other than the pristine rows or the whole merge counts as a half-written target.
    void expectWholeOrUntouched() {
        const auto now = snapshot(kConfigDb).rows;
        EXPECT_TRUE(now == before.rows || now == merged.rows);
    }
    // A run that merged whole needs no rerun; the last run of each loop,
    // which meets no failure, shows that a merged target stays as it is.
    void expectRerunFinishes() {
        if (snapshot(kConfigDb).rows == merged.rows) return;
        st().db.sharedEngine.reset();
        EXPECT_TRUE(convert(true, /*force=*/true));
        EXPECT_EQ(snapshot(kConfigDb).rows, merged.rows);
    }
    // The database calls of a whole merge from the pristine target.
    int callsOfAMerge() {
        restore();
        // The count comes from one clean merge of the restored target and sets which calls the
        // loops below fail or kill at.
        return callsOf([this] { return convert(); });
    }
    std::filesystem::path pristine;
    Snapshot before, merged;
};

TEST_F(ConfigNothingLostTest, AFailureAtAnyCallLeavesTheTargetWholeAndARerunMerges) {
    // Call n is counted from 1; for each n the merge is failed at that call and then checked.
    const std::vector<int> calls = callsToFail(callsOfAMerge());
    int reached = 0;
    for (const int n : calls) {
        restore();
        FaultPlan plan;
        plan.failAt = n;
        useFaultyEngine(plan);
        const bool result = convert();
        // A failure only happened if the merge reached call n; in that case the failed call's log
        // entry is at n - 1.
        const bool hit = plan.counted >= n;
        SCOPED_TRACE("failure at call " + std::to_string(n) + " (" +
                     (hit ? plan.log[n - 1] : "none") + ")");
        expectWholeOrUntouched();
        // A conversion that returned false must not have set the done flag.
        if (!result) {
            EXPECT_FALSE(st().upgrade.configUpgradeDone);
        }
        expectRerunFinishes();
        // A run that never reached its failure call needs no later n, since the merge has ended
        // before it.
        if (!hit) break;
        ++reached;
    }
    EXPECT_GT(reached, 20);
    // Only the last entry of calls may go unreached; with 30 entries, 29 must hit a failure and
    // the 30th runs clean.
    EXPECT_EQ(reached + 1, static_cast<int>(calls.size()));
}

// The merge (args of KilledAtCall) killed at a call.
ADR_CHILD_ENTRY(config_merge_killed) {
    // KilledAtCall builds the child's state from args, and the conversion runs with it until the
    // child is killed.
    KilledAtCall child(args);
    convertConfig(child.st());
    return 0;
}

TEST_F(ConfigNothingLostTest, AProcessKilledBeforeAnyCallLeavesTheTargetWhole) {
    const std::vector<int> calls = callsToFail(callsOfAMerge());
    int killed = 0;
    for (const int n : calls) {
        restore();
        // killedAt runs the child with the target restored and tells whether the child was killed
        // before call n.
        const bool wasKilled = killedAt(n, "config_merge_killed");
        SCOPED_TRACE("killed before call " + std::to_string(n));
        expectWholeOrUntouched();
        expectRerunFinishes();
        // A child that was not killed finished the merge, so a later n cannot be reached.
        if (!wasKilled) break;
        ++killed;
    }
    EXPECT_GT(killed, 20);
    // As in the failure test, every entry of calls except the last must see the child killed.
    EXPECT_EQ(killed + 1, static_cast<int>(calls.size()));  // the child made the calls counted
}

}  // namespace
}  // namespace adr::test
