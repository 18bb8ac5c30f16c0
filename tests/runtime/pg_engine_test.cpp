// The server engine on a real PostgreSQL (scripts/with_postgres.sh): Jet SQL
// through the PostgreSQL emitter, Jet's error numbers, write-backs that meet
// the row as read, files in and out of binary fields.

#include "runtime/dao/pg_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/pg_server.h"
#include "support/test_platform.h"
#include "text/convert.h"

namespace adr::test {
namespace {

bool sameBytes(const std::filesystem::path& x, const std::filesystem::path& y) {
    std::ifstream a(x, std::ios::binary), b(y, std::ios::binary);
    std::string p(1 << 20, '\0'), q(1 << 20, '\0');
    for (;;) {
        a.read(p.data(), static_cast<std::streamsize>(p.size()));
        b.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (a.gcount() != b.gcount()) return false;
        if (a.gcount() == 0) return true;
        if (std::memcmp(p.data(), q.data(), static_cast<size_t>(a.gcount())) != 0) return false;
    }
}

class PgEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!pg.ready()) GTEST_SKIP() << PgTestDatabase::kSkipReason;
        engine = dao::makeServerEngine({pg.dsn(), 5}, fs);
        db = engine->openDatabase(u"C:\\Proj\\P1.KV3LV", false, Variant(false), Variant());
    }
    int32_t number(TextView sql) {
        try {
            auto rs = db->openRecordset(sql);
            return 0;
        } catch (const Error& e) {
            return e.number();
        }
    }
    int32_t executeNumber(TextView sql) {
        try {
            db->execute(sql);
            return 0;
        } catch (const Error& e) {
            return e.number();
        }
    }
    int32_t rows(TextView sql) {
        auto rs = db->openRecordset(sql);
        int32_t n = 0;
        for (; !rs->eof(); rs->moveNext()) ++n;
        return n;
    }

    PgTestDatabase pg;
    TestPlatform tp;
    FileSystem& fs = tp.fs;
    TempDir& dir = tp.dir;
    std::shared_ptr<dao::Engine> engine;
    std::shared_ptr<dao::Database> db;
};

TEST_F(PgEngineTest, JetSqlReadsAsJetMeansIt) {
    db->execute(
        u"CREATE TABLE LV (Nr LONG PRIMARY KEY, Kurztext TEXT(40), Menge DOUBLE, "
        u"Fertig YESNO, Datum DATETIME)");
    db->execute(u"INSERT INTO LV VALUES (1, 'Aushub', 1.5, True, #12/31/2024#)");
    db->execute(u"INSERT INTO LV VALUES (2, 'O''Brien; DROP TABLE LV', 2, False, Null)");
    db->execute(u"INSERT INTO LV VALUES (3, 'Straße A7', 3, False, Null)");
    EXPECT_EQ(db->recordsAffected(), 1);
    struct Case {
        const char16_t* where;
        int32_t rows;
    };
    const Case cases[] = {
        {u"Kurztext = 'AUSHUB'", 1},       // letter case does not count
        {u"Kurztext = 'straße a7'", 1},    // umlauts and ß fold their case too
        {u"Kurztext LIKE 'aus*'", 1},      // Jet's wildcards
        {u"Kurztext LIKE '*A#'", 1},       // # one digit
        {u"Kurztext LIKE '[a-c]*'", 1},    // a class
        {u"Kurztext LIKE '[!a]*'", 2},     // a negated class
        {u"Kurztext LIKE 'O''B%'", 1},     // and SQL's
        {u"Kurztext LIKE 'O?Brien*'", 1},  // ? one character
        {u"NOT Kurztext LIKE 'a*'", 2},    // NOT before LIKE
        {u"Fertig = True", 1},             // booleans
        {u"Datum = #12/31/2024#", 1},      // dates
        {u"UCase(Kurztext) & '!' = 'AUSHUB!'", 1},
        {u"Nz(Datum, #1/1/2000#) < #1/1/2001#", 2},
        {u"Kurztext IN ('x', 'aushub')", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(u"SELECT * FROM lv WHERE " + Text(c.where)), c.rows) << toUtf8(c.where);
    EXPECT_EQ(rows(u"SELECT TOP 2 * FROM LV ORDER BY Nr DESC"), 2);
    auto rs = db->openRecordset(u"SELECT Count(*) AS N, Max(Menge) AS M FROM LV");
    EXPECT_EQ(rs->field(u"n")->value().toNumber(), 3);
    EXPECT_EQ(rs->field(u"M")->value().toNumber(), 3);
    auto table = db->openRecordset(u"LV");
    EXPECT_EQ(table->recordCount(), 3);
    EXPECT_EQ(table->field(u"Kurztext")->size(), 40);
    EXPECT_EQ(table->field(u"Datum")->value().type(), VarType::Date);
    EXPECT_EQ(db->tableDef(u"lv")->field(u"MENGE").type, dao::type::kDouble);
    EXPECT_GT(db->status(), 0);
}

TEST_F(PgEngineTest, FailuresCarryJetsNumbers) {
    db->execute(u"CREATE TABLE T (Nr LONG PRIMARY KEY, Name TEXT(5))");
    db->execute(u"INSERT INTO T VALUES (1, 'a')");
    EXPECT_EQ(number(u"SELECT * FROM Fehlt"), err::kJetNoInputTable);
    EXPECT_EQ(number(u"SELECT Fehlt FROM T"), err::kJetTooFewParameters);
    EXPECT_EQ(number(u"SELECT * FROM T WHERE Name = 1"), err::kJetTypeMismatch);
    EXPECT_EQ(executeNumber(u"INSERT INTO T VALUES (1, 'b')"), err::kJetDuplicateKey);
    EXPECT_EQ(executeNumber(u"INSERT INTO T VALUES (2, 'zu lang')"), err::kJetFieldTooSmall);
    EXPECT_EQ(executeNumber(u"DROP TABLE Fehlt"), err::kJetTableNotFound);
    EXPECT_EQ(executeNumber(u"SELECT * FROM T"), err::kJetCannotExecuteSelect);
    EXPECT_EQ(executeNumber(u"CREATE TABLE T (Nr LONG)"), err::kJetTableExists);
    auto rs = db->openRecordset(u"T");
    EXPECT_THROW(rs->field(u"Fehlt"), Error);
    try {
        db->tableDef(u"Fehlt");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::kJetItemNotFound);
    }
    db->close();
    EXPECT_EQ(db->status(), 0);
    EXPECT_THROW(rs->field(u"Nr")->value(), Error);

    auto none = dao::makeServerEngine({"host=/nonexistent/socket", 2}, fs);
    try {
        none->openDatabase(u"Dummy.KV3DB", false, Variant(false), Variant());
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::kJetConnectionFailed);
    }
}

TEST_F(PgEngineTest, AWriteBackMeetsTheRowAsRead) {
    db->execute(u"CREATE TABLE T (Nr LONG, Name TEXT(20))");
    db->execute(u"INSERT INTO T VALUES (1, 'a')");
    auto first = db->openRecordset(u"SELECT * FROM T WHERE Nr = 1");
    auto second = db->openRecordset(u"SELECT * FROM T WHERE Nr = 1");
    first->edit();
    first->setValue(u"Name", Variant(Text(u"von eins")));
    first->update();
    second->edit();
    second->setValue(u"Name", Variant(Text(u"von zwei")));
    try {
        second->update();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::kJetDataChanged);
    }
    auto check = db->openRecordset(u"T");
    EXPECT_EQ(check->field(u"Name")->value().toText(), u"von eins");
    check->addNew();
    check->setValue(u"Nr", Variant(int32_t{2}));
    check->update();
    check->findFirst(u"Nr = 2");
    EXPECT_FALSE(check->noMatch());
    EXPECT_TRUE(check->field(u"Name")->value().isNull());
    check->findFirst(u"Name = 'VON EINS'");
    EXPECT_FALSE(check->noMatch());
    check->findFirst(u"Nr = 9");
    EXPECT_TRUE(check->noMatch());
}

TEST_F(PgEngineTest, FilesGoInAndOutWhole) {
    db->execute(u"CREATE TABLE F (Name TEXT(20), Blob LONGBINARY)");
    const auto in = dir.path() / "in.bin";
    for (size_t size : {size_t{0}, size_t{5}, size_t{9} << 20, size_t{200} << 20}) {
        SCOPED_TRACE(size);
        {
            std::ofstream out(in, std::ios::binary | std::ios::trunc);
            std::string block(1 << 20, '\0');
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + size);
            for (size_t left = size; left > 0;) {
                const size_t n = std::min(left, block.size());
                out.write(block.data(), static_cast<std::streamsize>(n));
                left -= n;
            }
        }
        db->execute(u"DELETE FROM F");
        auto rs = db->openRecordset(u"SELECT * FROM F");
        rs->addNew();
        rs->setValue(u"Name", Variant(Text(u"x")));
        rs->fieldFromFile(u"Blob", in);
        rs->update();
        auto back = db->openRecordset(u"SELECT * FROM F WHERE Name = 'x'");
        const auto out = dir.path() / "out.bin";
        back->fieldToFile(u"Blob", out);
        EXPECT_EQ(std::filesystem::file_size(out), size);
        EXPECT_TRUE(sameBytes(in, out));
        // A folder that is not there gets nothing, and nothing is left behind.
        EXPECT_THROW(back->fieldToFile(u"Blob", dir.path() / "nicht" / "da.bin"), Error);
    }
    std::filesystem::remove(in);
    auto rs = db->openRecordset(u"SELECT * FROM F");
    rs->edit();
    EXPECT_THROW(rs->fieldFromFile(u"Blob", in), Error);
}

}  // namespace
}  // namespace adr::test
