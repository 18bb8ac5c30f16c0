// What other programs leave in a file: triggers of their own, which the
// library's changes of structure and fills never fire nor lose; a value
// longer than its column, which is no damage; a file without write bits,
// which stays unwritten, also for root.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/dao_fixture.h"
#include "support/foreign_sql.h"

namespace adr::test {
namespace {

class DaoForeignChange : public DaoTest {
  protected:
    void SetUp() override {
        db = create();
        db->execute(u"CREATE TABLE ADR (ID LONG PRIMARY KEY, Name TEXT(30), Ort TEXT(30))");
        db->execute(u"CREATE TABLE Protokoll (N LONG)");
        for (const char16_t* sql :
             {u"INSERT INTO ADR (ID, Name, Ort) VALUES (1, 'Müller', 'Köln')",
              u"INSERT INTO ADR (ID, Name, Ort) VALUES (2, 'Schäfer', NULL)",
              u"INSERT INTO Protokoll (N) VALUES (1)", u"INSERT INTO Protokoll (N) VALUES (2)"})
            db->execute(sql);
        db->close();
    }

    void foreign(const std::string& sql) { runForeignSql(dir / "test.kv3db", sql); }

    // Another program's triggers: any insert or update of ADR empties "Protokoll".
    void foreignTriggers() {
        foreign(
            "CREATE TRIGGER Fremd_Aendern AFTER UPDATE ON ADR BEGIN DELETE FROM Protokoll; END;"
            "CREATE TRIGGER Fremd_Neu AFTER INSERT ON ADR BEGIN DELETE FROM Protokoll; END;");
    }

    std::vector<std::string> protokoll() {
        auto d = open();
        auto out = column(*d, "SELECT N FROM Protokoll ORDER BY N", "N");
        d->close();
        return out;
    }

    std::shared_ptr<dao::Database> db;
};

TEST_F(DaoForeignChange, FillsAndRebuildsLeaveForeignTriggersSilentAndInPlace) {
    foreignTriggers();
    const std::vector<std::string> kept = {"1", "2"};
    struct Case {
        const char* what;
        std::function<void(dao::Database&)> change;
    };
    const std::vector<Case> cases = {
        {"fill",
         [](dao::Database& d) {
             d.tableDef(u"ADR")->appendField(
                 fieldOf(u"ASID", dao::type::kLong, 0, false, false, u""));
             d.tableDef(u"ADR")->fillField(u"ASID", Variant(u"0"), false);
         }},
        {"fill of empty rows",
         [](dao::Database& d) { d.tableDef(u"ADR")->fillField(u"Ort", Variant(u"-"), true); }},
        {"copy",
         [](dao::Database& d) {
             d.tableDef(u"ADR")->appendField(
                 fieldOf(u"B_temp", dao::type::kText, 50, true, false, u""));
             d.tableDef(u"ADR")->copyField(u"Name", u"B_temp");
         }},
        {"counter", [](dao::Database& d) { d.execute(u"ALTER TABLE ADR ADD COLUMN Nr COUNTER"); }},
        {"rebuild",
         [](dao::Database& d) { d.execute(u"ALTER TABLE ADR ALTER COLUMN Name TEXT(40)"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = open();
        c.change(*d);
        d->close();
        EXPECT_EQ(protokoll(), kept);
    }
    // The other program's triggers are still there and work as it meant.
    auto d = open();
    d->execute(u"UPDATE ADR SET Ort = 'Ulm' WHERE ID = 2");
    d->close();
    EXPECT_TRUE(protokoll().empty());
}

TEST_F(DaoForeignChange, AFailedFillKeepsTheLibraryRulesAndTheForeignTriggers) {
    foreignTriggers();
    auto d = open();
    d->tableDef(u"ADR")->appendField(fieldOf(u"Pflicht", dao::type::kText, 10, false, true, u""));
    struct Case {
        const char* what;
        Variant value;
        int32_t error;
    };
    // Required, zero length and size hold during a fill.
    for (const Case& c : {Case{"Null into a required column", Variant::null(), 3314},
                          Case{"an empty text where none is allowed", Variant(u""), 3315},
                          Case{"too long", Variant(u"12345678901"), 3163}}) {
        SCOPED_TRACE(c.what);
        const auto e =
            failureOf([&] { d->tableDef(u"ADR")->fillField(u"Pflicht", c.value, false); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->number(), c.error);
    }
    const auto e = failureOf([&] { d->tableDef(u"ADR")->copyField(u"Ort", u"Pflicht"); });
    ASSERT_TRUE(e);  // row 2 has no Ort
    EXPECT_EQ(e->number(), 3314);
    EXPECT_EQ(column(*d, "SELECT Pflicht FROM ADR ORDER BY ID", "Pflicht"),
              (std::vector<std::string>{"", ""}));
    // The triggers came back with the rollback and fire as their program meant.
    d->execute(u"UPDATE ADR SET Ort = 'Ulm' WHERE ID = 2");
    d->close();
    EXPECT_TRUE(protokoll().empty());
}

TEST_F(DaoForeignChange, AValueLongerThanItsColumnIsNoDamage) {
    foreign(
        "PRAGMA ignore_check_constraints = ON;"
        "UPDATE ADR SET Name = 'Ein Name, länger als dreißig Zeichen' WHERE ID = 1;");
    auto d = open();
    // Every other write goes on, the row's other columns too.
    d->execute(u"INSERT INTO ADR (ID, Name) VALUES (3, 'Weiß')");
    d->execute(u"UPDATE ADR SET Ort = 'Bonn' WHERE ID = 1");
    // Writing a too long value again is refused by the size rule, not as damage.
    const auto e = failureOf([&] {
        d->execute(u"UPDATE ADR SET Name = 'Noch ein Name, länger als dreißig' WHERE ID = 2");
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), 3163);
    EXPECT_EQ(column(*d, "SELECT Ort FROM ADR ORDER BY ID", "Ort"),
              (std::vector<std::string>{"Bonn", "", ""}));
    d->close();
}

TEST_F(DaoForeignChange, AFileWithoutWriteBitsIsReadOnlyAlsoForRoot) {
    const auto file = dir / "test.kv3db";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const auto size = std::filesystem::file_size(file);
    auto d = open();
    EXPECT_EQ(column(*d, "SELECT Name FROM ADR ORDER BY ID", "Name"),
              (std::vector<std::string>{"Müller", "Schäfer"}));
    EXPECT_TRUE(failureOf([&] { d->execute(u"DELETE FROM ADR"); }));
    EXPECT_TRUE(failureOf([&] { d->tableDef(u"ADR")->fillField(u"Ort", Variant(u"x"), false); }));
    d->close();
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::file_size(file), size);
    d = open();
    EXPECT_EQ(column(*d, "SELECT Name FROM ADR ORDER BY ID", "Name"),
              (std::vector<std::string>{"Müller", "Schäfer"}));
    d->close();
}

}  // namespace
}  // namespace adr::test
