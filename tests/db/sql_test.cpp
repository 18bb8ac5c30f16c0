#include "db/sql.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/sql_quote.h"
#include "db_fixture.h"
#include "faulty_dao.h"
#include "text/error.h"

namespace adr::test {
namespace {

class SqlTest : public DbTest {
  protected:
    void SetUp() override {
        path = makeDb("adr.KV3DB",
                      {u"CREATE TABLE ADR (Nr LONG, Aktiv YESNO, Datum DATETIME, Betrag DOUBLE, "
                       u"Bild BINARY)"});
        addText(path, u"ADR", u"Name", 30);
        auto db = openForCheck(path);
        dao::FieldDef memo;
        memo.name = u"Notiz";
        memo.type = dao::type::kMemo;
        memo.allowZeroLength = true;
        db->tableDef(u"ADR")->appendField(memo);
        db->close();
        run(path, {u"INSERT INTO ADR (Nr, Name, Aktiv, Datum, Betrag, Notiz) VALUES "
                   u"(1, 'Müller', True, #01/02/2026#, 1.5, 'erste')",
                   u"INSERT INTO ADR (Nr, Name) VALUES (2, 'Meier')",
                   u"INSERT INTO ADR (Nr, Name, Notiz) VALUES (3, '', '')"});
    }

    // A recording engine around the real one, in the process state.
    FaultyEngine& watch() {
        engine = &useFaultyEngine(plan);
        return *engine;
    }

    Text path;
    FaultPlan plan;
    FaultyEngine* engine = nullptr;
};

TEST_F(SqlTest, ASingleRowLookupOpensReadOnlyReadsAndClosesAgain) {
    watch();
    Variant name;
    int32_t errNumber = -1;
    EXPECT_EQ(GetSqlValues(st(), nullptr, path, u"SELECT * FROM ADR WHERE Nr = 1", u"Name", name,
                           errNumber),
              1);
    EXPECT_EQ(errNumber, 0);
    EXPECT_EQ(name, Variant(u"Müller"));
    ASSERT_EQ(engine->opens.size(), 1u);
    EXPECT_EQ(engine->opens[0].readOnly, Variant(int16_t{4}));
    EXPECT_EQ(engine->opens[0].connect, Variant(DbConnectText(st())));
    EXPECT_EQ(plan.count("close"), 1);
    EXPECT_EQ(engine->idles, (std::vector<int32_t>{dao::kRefreshCache, dao::kFreeLocks}));
}

TEST_F(SqlTest, AnOpenDatabaseIsUsedAndLeftOpen) {
    auto db = OpenDb(st(), path);
    ASSERT_NE(db, nullptr);
    Variant nr, aktiv, betrag;
    int32_t code1 = 0, code2 = 0, errNumber = 0;
    const int32_t n = GetSqlValues(
        st(), db, u"", u"SELECT * FROM ADR WHERE Name = 'MÜLLER'",
        {{u"Nr", &nr, &code1}, {u"Aktiv", &aktiv, &code2}, {u"Betrag", &betrag}}, errNumber);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(nr.toNumber(), 1);
    EXPECT_TRUE(aktiv.toBool());
    EXPECT_EQ(betrag.toNumber(), 1.5);
    EXPECT_GT(db->status(), 0);
    CloseDb(st(), db);
}

TEST_F(SqlTest, CountAllAndStayOnLastDecideTheCountAndTheRecordRead) {
    struct Case {
        bool stayOnLast, countAll;
        bool fullCount;
        const char16_t* name;
    };
    auto db = openForCheck(path);
    auto rs = db->openRecordset(u"SELECT * FROM ADR ORDER BY Nr");
    const int32_t asOpened = rs->recordCount();
    rs->close();
    for (const Case c : {Case{false, false, false, u"Müller"}, Case{false, true, true, u"Müller"},
                         Case{true, false, true, u""}, Case{true, true, true, u""}}) {
        Variant name;
        int32_t errNumber = 0;
        const int32_t n = GetSqlValues(st(), nullptr, path, u"SELECT * FROM ADR ORDER BY Nr",
                                       u"Name", name, errNumber, c.stayOnLast, c.countAll);
        EXPECT_EQ(n, c.fullCount ? 3 : asOpened) << c.stayOnLast << c.countAll;
        EXPECT_EQ(name, Variant(c.name)) << c.stayOnLast << c.countAll;
    }
}

TEST_F(SqlTest, NoRowsLeavesEveryWantedOutputAtItsResetValue) {
    Variant v1(u"alt"), v2(int32_t{7}), v3(u"bleibt"), v4(true);
    int32_t errNumber = 0;
    const int32_t n =
        GetSqlValues(st(), nullptr, path, u"SELECT * FROM ADR WHERE Nr = 99",
                     {{u"Name", &v1}, {u"", &v2}, {u"", &v3}, {u"Aktiv", &v4}}, errNumber);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(errNumber, 0);
    EXPECT_EQ(v1, Variant(u""));
    EXPECT_EQ(v2, Variant(int16_t{0}));  // the second output is always reset
    EXPECT_EQ(v3, Variant(u"bleibt"));   // later ones only when wanted
    EXPECT_EQ(v4, Variant(int16_t{0}));
}

TEST_F(SqlTest, AWrongFirstFieldFailsAfterThreeTriesALaterOneKeepsItsResetValue) {
    watch();
    Variant v1, v2(u"x");
    int32_t errNumber = 0;
    EXPECT_EQ(
        GetSqlValues(st(), nullptr, path, u"SELECT * FROM ADR", {{u"Gibtsnicht", &v1}}, errNumber),
        0);
    EXPECT_EQ(errNumber, err::kJetItemNotFound);
    EXPECT_EQ(plan.count("rsField"), 3);

    errNumber = 0;
    EXPECT_EQ(GetSqlValues(st(), nullptr, path, u"SELECT * FROM ADR WHERE Nr = 1",
                           {{u"Name", &v1}, {u"Gibtsnicht", &v2}}, errNumber),
              1);
    EXPECT_EQ(errNumber, 0);
    EXPECT_EQ(v1, Variant(u"Müller"));
    EXPECT_EQ(v2, Variant(u""));
}

TEST_F(SqlTest, AStepThatFailsOnceIsTriedAgainOneThatKeepsFailingEndsTheCall) {
    watch();
    plan.failAt = 3;  // open, openRecordset, then the record count
    Variant name;
    int32_t errNumber = 0;
    EXPECT_EQ(GetSqlValues(st(), nullptr, path, u"SELECT * FROM ADR WHERE Nr = 2", u"Name", name,
                           errNumber),
              1);
    EXPECT_EQ(errNumber, 0);
    EXPECT_EQ(name, Variant(u"Meier"));
    EXPECT_EQ(plan.log[2], "recordCount");

    plan = FaultPlan{};
    plan.failAt = 3;
    plan.persistent = true;
    plan.number = 3260;
    name = Variant(u"alt");
    EXPECT_EQ(GetSqlValues(st(), nullptr, path, u"SELECT * FROM ADR WHERE Nr = 2", u"Name", name,
                           errNumber),
              0);
    EXPECT_EQ(errNumber, 3260);
    EXPECT_EQ(plan.count("recordCount"), 3);
    EXPECT_EQ(name, Variant(u""));
}

TEST_F(SqlTest, APathThatCannotBeOpenedGivesZeroAndAnErrorNumber) {
    FaultyEngine& e = watch();
    Variant v;
    int32_t errNumber = 0;
    EXPECT_EQ(
        GetSqlValues(st(), nullptr, u"C:\\fehlt.KV3DB", u"SELECT * FROM ADR", u"Nr", v, errNumber),
        0);
    EXPECT_EQ(errNumber, err::kFileNotFound);
    EXPECT_EQ(e.opens.size(), 5u);  // the attempts of one open, not repeated
    errNumber = 0;
    EXPECT_EQ(GetSqlValues(st(), nullptr, u"", u"SELECT * FROM ADR", u"Nr", v, errNumber), 0);
    EXPECT_EQ(errNumber, 91);
    errNumber = 0;
    EXPECT_EQ(ExecuteSql(st(), u"C:\\fehlt.KV3DB", u"DELETE * FROM ADR", false, nullptr, errNumber),
              0);
    EXPECT_NE(errNumber, 0);
}

TEST_F(SqlTest, ExecuteSqlReturnsTheRowsTouched) {
    int32_t errNumber = -1;
    EXPECT_EQ(ExecuteSql(st(), path, u"UPDATE ADR SET Betrag = 2 WHERE Nr > 1", false, nullptr,
                         errNumber),
              2);
    EXPECT_EQ(errNumber, 0);
    auto db = OpenDb(st(), path);
    EXPECT_EQ(ExecuteSql(st(), u"", u"Delete * from ADR where Nr = 3", false, db, errNumber), 1);
    EXPECT_GT(db->status(), 0);  // the caller's database stays open
    CloseDb(st(), db);
    EXPECT_EQ(column(path, u"ADR", u"Betrag"), (std::vector<Text>{u"1.5", u"2"}));
}

TEST_F(SqlTest, ExecuteSqlOpensExclusivelyWhenAsked) {
    watch();
    int32_t errNumber = 0;
    ExecuteSql(st(), path, u"UPDATE ADR SET Betrag = 0", true, nullptr, errNumber);
    ASSERT_EQ(engine->opens.size(), 1u);
    EXPECT_TRUE(engine->opens[0].exclusive);
    EXPECT_EQ(plan.count("close"), 1);
}

TEST_F(SqlTest, AFailedStatementIsRunExactlyOnceMore) {
    watch();
    int32_t errNumber = 0;
    EXPECT_EQ(ExecuteSql(st(), path, u"UPDATE Gibtsnicht SET x = 1", false, nullptr, errNumber), 0);
    EXPECT_NE(errNumber, 0);
    EXPECT_EQ(plan.count("execute"), 2);
    EXPECT_EQ(plan.count("close"), 1);

    plan = FaultPlan{};
    plan.failAt = 2;  // the first execute
    errNumber = 0;
    EXPECT_EQ(ExecuteSql(st(), path, u"UPDATE ADR SET Name = 'x' WHERE Nr = 2", false, nullptr,
                         errNumber),
              1);
    EXPECT_EQ(errNumber, 0);
    EXPECT_EQ(plan.count("execute"), 2);
}

TEST_F(SqlTest, OpenRsRetriesAsOftenAsTheUserAsks) {
    auto db = OpenDb(st(), path);
    std::unique_ptr<dao::Recordset> rs;
    EXPECT_TRUE(OpenRs(st(), rs, *db, u"SELECT * FROM ADR", dao::kOpenDynaset, 0, false));
    EXPECT_NE(rs, nullptr);
    CloseRs(st(), rs);

    tp.ui.answer(4);  // Retry once, then the default answer: Cancel
    EXPECT_FALSE(OpenRs(st(), rs, *db, u"SELECT * FROM Gibtsnicht", dao::kOpenDynaset, 0, false));
    EXPECT_EQ(rs, nullptr);
    ASSERT_EQ(tp.ui.shown().size(), 2u);
    EXPECT_NE(tp.ui.shown()[0].text.find(u"...beim Öffnen des Recordsets"), Text::npos);
    CloseDb(st(), db);
}

TEST_F(SqlTest, OpenRsSucceedsOnTheRetryAfterAPassingFailure) {
    watch();
    auto db = OpenDb(st(), path);
    plan.failAt = plan.calls + 1;
    tp.ui.answer(4);
    std::unique_ptr<dao::Recordset> rs;
    EXPECT_TRUE(OpenRs(st(), rs, *db, u"SELECT * FROM ADR", dao::kOpenDynaset, 0, false));
    EXPECT_NE(rs, nullptr);
    EXPECT_EQ(plan.count("openRecordset"), 2);
    CloseRs(st(), rs);
    CloseDb(st(), db);
}

TEST_F(SqlTest, CloseRsOnNothingIsTrueAndStillRefreshesTheCache) {
    watch();
    std::unique_ptr<dao::Recordset> rs;
    EXPECT_TRUE(CloseRs(st(), rs));
    EXPECT_EQ(engine->idles, std::vector<int32_t>{dao::kRefreshCache});
}

TEST_F(SqlTest, EmptyValuesGetTheSubstituteOfTheirType) {
    struct Case {
        const char16_t* field;
        Variant expected;
        int32_t code;
    };
    auto db = openForCheck(path);
    auto rs = db->openRecordset(u"SELECT * FROM ADR WHERE Nr = 3");
    for (const Case& c : {Case{u"Name", Variant(u""), dao::type::kText},
                          Case{u"Notiz", Variant(u""), dao::type::kMemo},
                          Case{u"Bild", Variant(u""), dao::type::kBinary},
                          Case{u"Datum", Variant(int16_t{0}), dao::type::kDate},
                          Case{u"Betrag", Variant(int16_t{0}), dao::type::kDouble}}) {
        int32_t code = 0;
        const auto f = rs->field(c.field);
        EXPECT_EQ(FieldValue(st(), f.get(), code), c.expected) << toUtf8(c.field);
        EXPECT_EQ(code, c.code) << toUtf8(c.field);
    }
    // A known code is taken from the cache without asking the field; a yes/no
    // column is never empty in the file, so its substitute shows through the cache.
    for (const Case& c : {Case{u"Datum", Variant(false), dao::type::kBoolean},
                          Case{u"Betrag", Variant(u""), dao::type::kText},
                          Case{u"Name", Variant(int16_t{0}), dao::type::kLong}}) {
        int32_t code = c.code;
        EXPECT_EQ(FieldValue(st(), rs->field(c.field).get(), code), c.expected) << toUtf8(c.field);
        EXPECT_EQ(code, c.code);
    }
    // A value that is there comes back as read, and the cache stays unasked.
    int32_t code = 0;
    EXPECT_EQ(FieldValue(st(), rs->field(u"Nr").get(), code).toNumber(), 3);
    EXPECT_EQ(code, 0);
    rs->close();
    db->close();
}

TEST_F(SqlTest, FieldValueWithoutAFieldIsItemNotFound) {
    int32_t code = 0;
    try {
        FieldValue(st(), nullptr, code);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::kJetItemNotFound);
    }
}

TEST(QuoteTextTest, DoublesEveryQuoteAndNothingElse) {
    const struct {
        const char16_t* value;
        const char16_t* quoted;
    } cases[] = {
        {u"", u"''"},
        {u"Köln", u"'Köln'"},
        {u"O'Brien", u"'O''Brien'"},
        {u"'", u"''''"},
        {u"''x'", u"'''''x'''"},
        {u"\"; DROP TABLE ADR; --", u"'\"; DROP TABLE ADR; --'"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteText(c.value), c.quoted) << toUtf8(c.value);
}

TEST(ResetValueTest, TextBecomesEmptyEverythingElseTheShortZero) {
    struct Case {
        Variant before, after;
    };
    for (const Case& c :
         {Case{Variant(u"abc"), Variant(u"")}, Case{Variant(u""), Variant(u"")},
          Case{Variant(int32_t{5}), Variant(int16_t{0})}, Case{Variant(2.5), Variant(int16_t{0})},
          Case{Variant(true), Variant(int16_t{0})}, Case{Variant::null(), Variant(int16_t{0})},
          Case{Variant(), Variant(int16_t{0})}, Case{Variant::date(46000), Variant(int16_t{0})}}) {
        Variant v = c.before;
        ResetValue(v);
        EXPECT_EQ(v, c.after);
        EXPECT_EQ(v.type(), c.after.type());
    }
}

}  // namespace
}  // namespace adr::test
