// Rows held in one block: every kind of value comes back as it went in.

#include "runtime/dao/packed_row.h"

#include <gtest/gtest.h>

namespace adr::test {
namespace {

using dao::PackedRow;

std::vector<Variant> everyKind() {
    return {Variant(),
            Variant::null(),
            Variant(int16_t{-7}),
            Variant(int32_t{2000000000}),
            Variant(-0.5),
            Variant(true),
            Variant(false),
            Variant::date(46000.25),
            Variant(Text()),
            Variant(u"Müller"),
            Variant(Variant::Bytes{}),
            Variant(Variant::Bytes{1, 2, 3}),  // an odd length before a text
            Variant(u"nach den Bytes")};
}

TEST(PackedRow, EveryKindComesBackAsItWentIn) {
    const auto values = everyKind();
    const PackedRow row(values);
    ASSERT_EQ(row.size(), values.size());
    EXPECT_EQ(row.unpack(), values);
    for (size_t c = 0; c < values.size(); ++c) {
        EXPECT_EQ(row.at(c), values[c]) << c;
        EXPECT_EQ(row.isNull(c), values[c].isNull()) << c;
        EXPECT_TRUE(row.holds(c, values[c])) << c;
        EXPECT_EQ(row.holds(c, Variant(u"müller")), values[c] == Variant(u"müller")) << c;
        EXPECT_EQ(row.holds(c, Variant(int32_t{-7})), false) << c;  // no Long of -7 stored
        const auto t = row.textAt(c);
        EXPECT_EQ(t.has_value(), values[c].isText()) << c;
        if (t) {
            EXPECT_EQ(Text(*t), values[c].text());
        }
    }
    EXPECT_EQ(PackedRow().size(), 0u);
}

TEST(PackedRow, ReplaceTakesTheListedColumnsOnly) {
    const auto values = everyKind();
    const PackedRow row(values);
    std::vector<Variant> changes(values.size());
    changes[1] = Variant(u"jetzt ein Text");
    changes[9] = Variant::null();
    changes[11] = Variant(Variant::Bytes{9});
    dao::RowPacker packer;
    const PackedRow changed = packer.replace(row, {1, 9, 11}, changes);
    auto expected = values;
    expected[1] = changes[1];
    expected[9] = changes[9];
    expected[11] = changes[11];
    EXPECT_EQ(changed.unpack(), expected);
    EXPECT_EQ(row.unpack(), values);  // the old row is untouched
}

}  // namespace
}  // namespace adr::test
