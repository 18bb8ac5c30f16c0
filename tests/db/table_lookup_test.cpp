#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/table_def.h"
#include "db_fixture.h"
#include "faulty_dao.h"

namespace adr::test {
namespace {

class TableLookupTest : public DbTest {
  protected:
    void SetUp() override {
        path = makeDb("adr.KV3DB", {u"CREATE TABLE ADR (Nr LONG, Name TEXT(30))",
                                    u"INSERT INTO ADR (Nr, Name) VALUES (1, 'a')",
                                    u"INSERT INTO ADR (Nr, Name) VALUES (2, 'a')"});
    }
    FaultyEngine& watch() { return useFaultyEngine(plan); }

    Text path;
    FaultPlan plan;
};

TEST_F(TableLookupTest, AColumnIsFoundByPathAndWhatWasOpenedIsClosed) {
    FaultyEngine& engine = watch();
    std::unique_ptr<dao::Recordset> rs;
    EXPECT_TRUE(IsFieldInTab_Quick(st(), u"NAME", rs, path, u"ADR"));
    EXPECT_EQ(rs, nullptr);
    ASSERT_EQ(engine.opens.size(), 1u);
    EXPECT_EQ(engine.opens[0].readOnly, Variant(true));
    EXPECT_FALSE(engine.opens[0].exclusive);
    EXPECT_EQ(plan.count("close"), 1);
    EXPECT_EQ(plan.count("rsClose"), 1);
    for (const char16_t* missing : {u"Gibtsnicht", u""}) {
        EXPECT_FALSE(IsFieldInTab_Quick(st(), missing, rs, path, u"ADR"));
    }
    EXPECT_FALSE(IsFieldInTab_Quick(st(), u"Nr", rs, path, u"Gibtsnicht"));
    EXPECT_FALSE(IsFieldInTab_Quick(st(), u"Nr", rs, u"C:\\fehlt.KV3DB", u"ADR"));
}

TEST_F(TableLookupTest, WhatTheCallerGaveStaysOpen) {
    auto db = OpenDb(st(), path);
    std::unique_ptr<dao::Recordset> rs;
    EXPECT_TRUE(IsFieldInTab_Quick(st(), u"Nr", rs, u"", u"ADR", db));
    EXPECT_EQ(rs, nullptr);
    EXPECT_GT(db->status(), 0);

    rs = db->openRecordset(u"ADR", dao::kOpenTable);
    EXPECT_TRUE(IsFieldInTab_Quick(st(), u"name", rs, u"", u"", nullptr));
    EXPECT_FALSE(IsFieldInTab_Quick(st(), u"Gibtsnicht", rs, u"", u"", nullptr));
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->recordCount(), 2);
    rs->close();
    CloseDb(st(), db);
}

TEST_F(TableLookupTest, AnIndexIsCreatedAndFoundWithoutRegardToCase) {
    std::shared_ptr<dao::Database> none;
    EXPECT_TRUE(AddIndextoTab(st(), path, u"ADR", u"IdxNr", u"Nr", false, true, false, none));
    EXPECT_EQ(none, nullptr);

    auto db = OpenDb(st(), path);
    Text fields;
    bool primary = true, unique = false;
    EXPECT_TRUE(IsIndexInTab(st(), db.get(), u"ADR", u"IDXNR", fields, primary, unique));
    EXPECT_NE(fields.find(u"Nr"), Text::npos);
    EXPECT_FALSE(primary);
    EXPECT_TRUE(unique);
    EXPECT_FALSE(IsIndexInTab(st(), db.get(), u"ADR", u"Anders", fields, primary, unique));
    EXPECT_FALSE(IsIndexInTab(st(), db.get(), u"Gibtsnicht", u"IdxNr", fields, primary, unique));
    EXPECT_FALSE(IsIndexInTab(st(), nullptr, u"ADR", u"IdxNr", fields, primary, unique));
    CloseDb(st(), db);

    // Asked again, the index is there already.
    EXPECT_TRUE(AddIndextoTab(st(), path, u"ADR", u"idxnr", u"Nr", false, true, false, none));
}

TEST_F(TableLookupTest, ACallersConnectionIsClosedForTheChangeAndOpenedAgain) {
    auto db = OpenDb(st(), path);
    const dao::Database* before = db.get();
    EXPECT_TRUE(AddIndextoTab(st(), path, u"ADR", u"IdxName", u"Name", false, false, true, db));
    ASSERT_NE(db, nullptr);
    EXPECT_NE(db.get(), before);
    EXPECT_GT(db->status(), 0);
    Text fields;
    bool primary = false, unique = false;
    EXPECT_TRUE(IsIndexInTab(st(), db.get(), u"ADR", u"IdxName", fields, primary, unique));

    // An existing index is found on the caller's connection, which stays as it was.
    const dao::Database* same = db.get();
    EXPECT_TRUE(AddIndextoTab(st(), path, u"ADR", u"IDXNAME", u"Name", false, false, true, db));
    EXPECT_EQ(db.get(), same);
    CloseDb(st(), db);
}

TEST_F(TableLookupTest, AnIndexThatCannotBeMadeIsFalse) {
    std::shared_ptr<dao::Database> none;
    // "Name" holds the same value twice.
    EXPECT_FALSE(AddIndextoTab(st(), path, u"ADR", u"IdxName", u"Name", false, true, false, none));
    EXPECT_FALSE(
        AddIndextoTab(st(), path, u"Gibtsnicht", u"Idx", u"Nr", false, false, false, none));
    EXPECT_FALSE(
        AddIndextoTab(st(), u"C:\\fehlt.KV3DB", u"ADR", u"Idx", u"Nr", false, false, false, none));
    auto db = OpenDb(st(), path);
    Text fields;
    bool primary = false, unique = false;
    EXPECT_FALSE(IsIndexInTab(st(), db.get(), u"ADR", u"IdxName", fields, primary, unique));
    CloseDb(st(), db);
}

TEST_F(TableLookupTest, IndexesAreOnlyMadeOnALocalInstallation) {
    for (const char* kind : {"0", "2"}) {
        tp.setEnv("ADRBRIDGE_SERVER_KIND", kind);
        std::shared_ptr<dao::Database> none;
        EXPECT_FALSE(AddIndextoTab(st(), path, u"ADR", u"IdxNr", u"Nr", false, false, false, none))
            << kind;
    }
    auto db = OpenDb(st(), path);
    Text fields;
    bool primary = false, unique = false;
    EXPECT_FALSE(IsIndexInTab(st(), db.get(), u"ADR", u"IdxNr", fields, primary, unique));
    CloseDb(st(), db);
}

}  // namespace
}  // namespace adr::test
