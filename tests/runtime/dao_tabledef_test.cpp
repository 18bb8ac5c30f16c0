// Table definitions: fields and indexes, their Jet properties kept in the file.

#include <gtest/gtest.h>

#include "runtime/dao_fixture.h"

namespace adr::test {
namespace {

class DaoTableDef : public DaoTest {
  protected:
    void SetUp() override {
        db = create();
        db->execute(u"CREATE TABLE ADR (ID COUNTER PRIMARY KEY, Name TEXT(30))");
        db->execute(u"INSERT INTO ADR (Name) VALUES ('a')");
        db->execute(u"INSERT INTO ADR (Name) VALUES ('b')");
    }
    dao::FieldDef field(const char16_t* name, int32_t type, int32_t size, bool azl, bool req,
                        const char16_t* dflt) {
        return fieldOf(name, type, size, azl, req, dflt);
    }
    std::shared_ptr<dao::Database> db;
};

TEST_F(DaoTableDef, FieldPropertiesRoundTripThroughTheFile) {
    const dao::FieldDef wanted[] = {
        field(u"Telefon", 10, 50, true, false, u"\"\""),
        field(u"Strasse", 10, 40, false, true, u""),
        field(u"Kategorie", 4, 0, false, false, u"0"),
        field(u"Bemerkung", 12, 0, true, false, u""),
        field(u"Aktiv", 1, 0, false, false, u"True"),
        field(u"Seit", 8, 0, false, false, u""),
        field(u"Preis", 7, 0, false, false, u"1.5"),
    };
    auto td = db->tableDef(u"adr");
    EXPECT_EQ(td->name(), u"ADR");
    for (const auto& f : wanted) td->appendField(f);
    db->close();
    db = open();
    auto again = db->tableDef(u"ADR");
    for (const auto& w : wanted) {
        const auto f = again->field(w.name);
        EXPECT_EQ(f.type, w.type) << toUtf8(w.name);
        EXPECT_EQ(f.size, w.size ? w.size
                                 : (w.type == 4    ? 4
                                    : w.type == 1  ? 1
                                    : w.type == 12 ? 0
                                                   : 8))
            << toUtf8(w.name);
        EXPECT_EQ(f.allowZeroLength, w.allowZeroLength) << toUtf8(w.name);
        EXPECT_EQ(f.required, w.required) << toUtf8(w.name);
        EXPECT_EQ(f.defaultValue, w.defaultValue) << toUtf8(w.name);
    }
    const auto names = again->fields();
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(names[0].name, u"ID");
    EXPECT_EQ(names[2].name, u"Telefon");
    EXPECT_TRUE(names[0].attributes & dao::fieldattr::kAutoIncrement);
}

TEST_F(DaoTableDef, SizesOfTheOldAndTheAddedTextColumnsHoldAfterAnAdd) {
    db->tableDef(u"ADR")->appendField(field(u"Ort", 10, 5, true, false, u""));
    db->tableDef(u"ADR")->appendField(field(u"Nr", 4, 0, false, false, u""));
    EXPECT_EQ(errorOf([&] { db->execute(u"UPDATE ADR SET Ort = 'Sechs!'"); }), 3163);
    EXPECT_EQ(errorOf([&] { db->execute(u"UPDATE ADR SET Name = '" + Text(31, u'x') + u"'"); }),
              3163);
    EXPECT_EQ(errorOf([&] { db->execute(u"INSERT INTO ADR (Ort) VALUES ('Sechs!')"); }), 3163);
    db->execute(u"UPDATE ADR SET Ort = 'Fünf!', Name = '" + Text(30, u'y') + u"' WHERE Name = 'a'");
    EXPECT_EQ(column(*db, "SELECT Ort FROM ADR ORDER BY ID", "Ort"),
              (std::vector<std::string>{"Fünf!", ""}));
}

TEST_F(DaoTableDef, NewColumnLeavesOldRowsEmptyAndGivesNewRowsTheDefault) {
    db->tableDef(u"ADR")->appendField(field(u"Kat", 4, 0, false, false, u"0"));
    db->execute(u"INSERT INTO ADR (Name) VALUES ('c')");
    auto rs = db->openRecordset(u"SELECT Kat FROM ADR ORDER BY ID");
    EXPECT_TRUE(rs->field(u"Kat")->value().isNull());
    rs->moveLast();
    EXPECT_EQ(rs->field(u"Kat")->value(), Variant(int32_t{0}));
}

TEST_F(DaoTableDef, ItemsAreFoundWithoutLetterCaseAndMissingOnesFail) {
    auto td = db->tableDef(u"ADR");
    EXPECT_TRUE(td->findField(u"name").has_value());
    EXPECT_FALSE(td->findField(u"Nope").has_value());
    EXPECT_EQ(errorOf([&] { td->field(u"Nope"); }), 3265);
    EXPECT_EQ(errorOf([&] { td->deleteField(u"Nope"); }), 3265);
    EXPECT_EQ(errorOf([&] { td->renameField(u"Nope", u"X"); }), 3265);
    EXPECT_EQ(errorOf([&] { db->tableDef(u"Nope"); }), 3265);
    EXPECT_EQ(errorOf([&] { td->appendField(field(u"NAME", 10, 10, false, false, u"")); }), 3191);
    EXPECT_EQ(errorOf([&] { td->renameField(u"Name", u"id"); }), 3191);
}

TEST_F(DaoTableDef, RenameAndDeleteKeepTheData) {
    auto td = db->tableDef(u"ADR");
    td->appendField(field(u"B_temp", 10, 50, true, false, u"\"\""));
    db->execute(u"Update ADR set B_temp = Name");
    td->deleteField(u"Name");
    td->renameField(u"B_temp", u"Name");
    const auto f = db->tableDef(u"ADR")->field(u"Name");
    EXPECT_EQ(f.size, 50);
    EXPECT_TRUE(f.allowZeroLength);
    EXPECT_EQ(column(*db, "SELECT Name FROM ADR ORDER BY ID", "Name"),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(db->tableDef(u"ADR")->findField(u"B_temp").has_value());
    // The rules follow the renamed column.
    EXPECT_EQ(errorOf([&] {
                  db->execute(fromUtf8("UPDATE ADR SET Name = '" + std::string(51, 'x') + "'"));
              }),
              3163);
    db->execute(u"UPDATE ADR SET Name = ''");
}

TEST_F(DaoTableDef, IndexesKeepTheirJetProperties) {
    auto td = db->tableDef(u"ADR");
    td->appendField(field(u"Nr", 4, 0, false, false, u""));
    td->appendIndex(dao::IndexDef{u"NrIndex", u"Nr", false, true, true});
    const auto ix = db->tableDef(u"ADR")->indexes();
    ASSERT_EQ(ix.size(), 2u);
    EXPECT_EQ(ix[0].name, u"PrimaryKey");
    EXPECT_EQ(ix[0].fields, u"ID");
    EXPECT_TRUE(ix[0].primary);
    EXPECT_EQ(ix[1].name, u"NrIndex");
    EXPECT_TRUE(ix[1].unique && ix[1].ignoreNulls && !ix[1].primary);
    EXPECT_EQ(errorOf([&] { td->appendIndex(dao::IndexDef{u"nrindex", u"Nr"}); }), 3284);
    EXPECT_EQ(errorOf([&] { td->appendIndex(dao::IndexDef{u"X", u"Nope"}); }), 3265);
    EXPECT_EQ(errorOf([&] { td->deleteField(u"Nr"); }), 3280);
    db->execute(u"UPDATE ADR SET Nr = ID");
    EXPECT_EQ(errorOf([&] { db->execute(u"UPDATE ADR SET Nr = 1"); }), 3022);
}

TEST_F(DaoTableDef, IndexOverTwoColumnsKeepsItsOrderAndDirections) {
    auto td = db->tableDef(u"ADR");
    td->appendField(field(u"Ort", 10, 30, true, false, u""));
    td->appendIndex(dao::IndexDef{u"OrtName", u"+Ort;-Name", false, true, false});
    EXPECT_EQ(db->tableDef(u"ADR")->indexes().at(1).fields, u"+Ort;-Name");
    db->execute(u"UPDATE ADR SET Ort = 'X'");
    // Unique over both columns: the same place twice is fine, the same pair is not.
    EXPECT_EQ(errorOf([&] { db->execute(u"INSERT INTO ADR (Name, Ort) VALUES ('A', 'x')"); }),
              3022);
    db->execute(u"INSERT INTO ADR (Name, Ort) VALUES ('c', 'x')");
    td->renameField(u"Ort", u"Stadt");
    EXPECT_EQ(db->tableDef(u"ADR")->indexes().at(1).fields, u"Stadt;-Name");
}

TEST_F(DaoTableDef, SameIndexNameMayServeTwoTables) {
    db->execute(u"CREATE TABLE Kategorien (ID LONG, Name TEXT(10))");
    db->tableDef(u"Kategorien")
        ->appendIndex(dao::IndexDef{u"PrimaryKey", u"ID", true, true, false});
    EXPECT_EQ(db->tableDef(u"Kategorien")->indexes().at(0).name, u"PrimaryKey");
}

TEST_F(DaoTableDef, UniqueIndexOverDuplicatesFailsAndChangesNothing) {
    db->execute(u"UPDATE ADR SET Name = 'same'");
    auto td = db->tableDef(u"ADR");
    EXPECT_EQ(errorOf([&] { td->appendIndex(dao::IndexDef{u"N", u"Name", false, true}); }), 3022);
    EXPECT_EQ(td->indexes().size(), 1u);
}

TEST_F(DaoTableDef, ChangesThroughAnotherConnectionAreSeen) {
    auto other = open();
    EXPECT_FALSE(other->tableDef(u"ADR")->findField(u"Neu").has_value());
    db->tableDef(u"ADR")->appendField(field(u"Neu", 10, 12, true, false, u""));
    db->execute(u"CREATE TABLE Zweite (A LONG)");
    EXPECT_EQ(other->tableDef(u"ADR")->field(u"Neu").size, 12);
    EXPECT_EQ(other->tableNames(), (std::vector<Text>{u"ADR", u"Zweite"}));
    EXPECT_EQ(other->openRecordset(u"SELECT Neu FROM ADR")->fieldCount(), 1);
}

}  // namespace
}  // namespace adr::test
