#include <gtest/gtest.h>

#include "db/sql.h"
#include "db/table_def.h"
#include "db_fixture.h"
#include "faulty_dao.h"

namespace adr::test {
namespace {

class AddFieldTest : public DbTest {
  protected:
    void SetUp() override {
        path = makeDb("adr.KV3DB", {u"CREATE TABLE ADR (Nr LONG, Name TEXT(30))",
                                    u"INSERT INTO ADR (Nr, Name) VALUES (1, 'Müller')",
                                    u"INSERT INTO ADR (Nr, Name) VALUES (2, NULL)"});
    }
    FaultyEngine& watch() { return useFaultyEngine(plan); }
    int16_t add(TextView column, int32_t type, int16_t length, bool silent = true,
                std::optional<Variant> def = std::nullopt) {
        int16_t result = -1;
        AddFieldtoTab(st(), path, u"ADR", column, type, length, result, silent, def);
        return result;
    }

    Text path;
    FaultPlan plan;
};

TEST_F(AddFieldTest, TheLengthDecidesSizeAndEmptyStrings) {
    struct Case {
        const char16_t* column;
        int32_t type;
        int16_t length;
        int32_t size;  // -1: not looked at
        bool allowZeroLength;
    };
    for (const Case& c : {Case{u"Kurz", dao::type::kText, 20, 20, false},
                          Case{u"Farbkennung", dao::type::kText, -10, 10, true},
                          Case{u"Bemerkung", dao::type::kMemo, 0, -1, true},
                          Case{u"Akt_SB_ID", dao::type::kLong, 0, -1, false}}) {
        EXPECT_EQ(add(c.column, c.type, c.length), addfield::kAdded) << toUtf8(c.column);
        const auto f = fieldDef(path, u"ADR", c.column);
        ASSERT_TRUE(f) << toUtf8(c.column);
        EXPECT_EQ(f->type, c.type) << toUtf8(c.column);
        if (c.size >= 0) {
            EXPECT_EQ(f->size, c.size) << toUtf8(c.column);
        }
        EXPECT_EQ(f->allowZeroLength, c.allowZeroLength) << toUtf8(c.column);
        EXPECT_FALSE(f->required) << toUtf8(c.column);
    }
}

TEST_F(AddFieldTest, APresentColumnGivesTwoAndChangesNothing) {
    watch();
    EXPECT_EQ(add(u"name", dao::type::kText, 50, true, Variant(u"x")), addfield::kPresent);
    EXPECT_EQ(plan.count("appendField"), 0);
    EXPECT_EQ(plan.count("fillField"), 0);
    EXPECT_EQ(fieldDef(path, u"ADR", u"Name")->size, 30);
    EXPECT_EQ(column(path, u"ADR", u"Name"), (std::vector<Text>{u"Müller", u"<null>"}));
}

TEST_F(AddFieldTest, ADefaultValueReachesTheExistingRowsAnEmptyOneRunsNoUpdate) {
    watch();
    EXPECT_EQ(add(u"ASID", dao::type::kLong, 0, true, Variant(int16_t{0})), addfield::kAdded);
    EXPECT_EQ(plan.count("fillField"), 1);
    EXPECT_EQ(column(path, u"ADR", u"ASID"), (std::vector<Text>{u"0", u"0"}));
    EXPECT_EQ(fieldDef(path, u"ADR", u"ASID")->defaultValue, u"0");

    EXPECT_EQ(add(u"ASVersion", dao::type::kText, -10, true, Variant(u"")), addfield::kAdded);
    EXPECT_EQ(plan.count("fillField"), 1);
    EXPECT_EQ(column(path, u"ADR", u"ASVersion"), (std::vector<Text>{u"<null>", u"<null>"}));
}

TEST_F(AddFieldTest, ATextDefaultAlsoReachesRowsAddedLater) {
    EXPECT_EQ(add(u"Gruppe", dao::type::kText, 20, true, Variant(u"abc")), addfield::kAdded);
    EXPECT_EQ(add(u"Notiz", dao::type::kMemo, 0, true, Variant(u"O'Brien")), addfield::kAdded);
    int32_t err = 0;
    ExecuteSql(st(), path, u"INSERT INTO ADR (Nr) VALUES (3)", false, nullptr, err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(column(path, u"ADR", u"Gruppe"), (std::vector<Text>{u"abc", u"abc", u"abc"}));
    EXPECT_EQ(column(path, u"ADR", u"Notiz"),
              (std::vector<Text>{u"O'Brien", u"O'Brien", u"O'Brien"}));
}

TEST_F(AddFieldTest, ADefaultValueNeverChangesWhatTheStatementDoes) {
    const Text value = u"O'Brien'; DELETE * FROM ADR; --";
    EXPECT_EQ(add(u"Gruppe", dao::type::kText, 60, true, Variant(value)), addfield::kAdded);
    EXPECT_EQ(column(path, u"ADR", u"Gruppe"), (std::vector<Text>{value, value}));
    EXPECT_EQ(column(path, u"ADR", u"Nr"), (std::vector<Text>{u"1", u"2"}));
}

TEST_F(AddFieldTest, ANegativeLengthOnAnotherTypeIsRefused) {
    EXPECT_EQ(add(u"Zahl", dao::type::kLong, -4), addfield::kFailed);
    EXPECT_FALSE(fieldDef(path, u"ADR", u"Zahl"));
}

TEST_F(AddFieldTest, AMissingDatabaseOrTableGivesOne) {
    path = u"C:\\fehlt.KV3DB";
    EXPECT_EQ(add(u"X", dao::type::kLong, 0), addfield::kFailed);
    int16_t result = -1;
    AddFieldtoTab(st(), makeDb("b.KV3DB"), u"Gibtsnicht", u"X", dao::type::kLong, 0, result, true);
    EXPECT_EQ(result, addfield::kFailed);
    EXPECT_TRUE(tp.ui.shown().empty());
}

TEST_F(AddFieldTest, TheFirstFailureIsTriedAgainAfterLettingMessagesRun) {
    watch();
    plan.only = "appendField";
    plan.failAt = 1;
    EXPECT_EQ(add(u"Neu", dao::type::kLong, 0), addfield::kAdded);
    EXPECT_EQ(plan.count("appendField"), 2);
    EXPECT_TRUE(fieldDef(path, u"ADR", u"Neu"));
    EXPECT_GE(tp.loop.pumps(), 3);  // twice for the retry, once around the lock release
}

TEST_F(AddFieldTest, ALaterFailureEndsASilentCallOrAsksTheUser) {
    watch();
    plan.only = "appendField";
    plan.failAt = 1;
    plan.persistent = true;
    EXPECT_EQ(add(u"Neu", dao::type::kLong, 0, true), addfield::kFailed);
    EXPECT_EQ(plan.count("appendField"), 2);
    EXPECT_TRUE(tp.ui.shown().empty());

    plan.log.clear();
    tp.ui.answer(4);  // Retry once, then Cancel
    EXPECT_EQ(add(u"Neu", dao::type::kLong, 0, false), addfield::kFailed);
    EXPECT_EQ(plan.count("appendField"), 4);  // retried after each box as well
    ASSERT_EQ(tp.ui.shown().size(), 2u);
    EXPECT_NE(tp.ui.shown()[0].text.find(u"Datei: " + path), Text::npos);
    EXPECT_NE(tp.ui.shown()[0].text.find(u"beim Erweitern der Tabelle um Feld: Neu"), Text::npos);
    EXPECT_FALSE(fieldDef(path, u"ADR", u"Neu"));
}

}  // namespace
}  // namespace adr::test
