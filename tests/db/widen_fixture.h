#pragma once
// A table "ADR" with a 30-character text column "Name" holding data of every
// kind worth keeping: umlauts, an empty text, Null, quotes, the full width.

#include <vector>

#include "db_fixture.h"

namespace adr::test {

class WidenTest : public DbTest {
  protected:
    void SetUp() override {
        path = makeDb("adr.KV3DB", {u"CREATE TABLE ADR (Nr LONG, Telefon1 LONG)"});
        addText(path, u"ADR", u"Name", 30);
        run(path, {u"INSERT INTO ADR (Nr, Name) VALUES (1, 'Müller & Söhne')",
                   u"INSERT INTO ADR (Nr, Name) VALUES (2, '')",
                   u"INSERT INTO ADR (Nr, Name) VALUES (3, NULL)",
                   u"INSERT INTO ADR (Nr, Name) VALUES (4, 'O''Brien')",
                   u"INSERT INTO ADR (Nr, Name) VALUES (5, '123456789012345678901234567890')"});
        before = column(path, u"ADR", u"Name");
    }

    // Every value is still in "Name", and no "B_temp" is left.
    void expectIntact(int32_t size) {
        EXPECT_EQ(column(path, u"ADR", u"Name"), before);
        const auto f = fieldDef(path, u"ADR", u"Name");
        ASSERT_TRUE(f);
        EXPECT_EQ(f->size, size);
        EXPECT_FALSE(fieldDef(path, u"ADR", u"B_temp"));
    }

    Text path;
    std::vector<Text> before;
};

}  // namespace adr::test
