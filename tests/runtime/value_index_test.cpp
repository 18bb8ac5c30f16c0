// The value index of a recordset column: rows by key, kept right as rows
// change, texts without regard to letter case.

#include "runtime/dao/value_index.h"

#include <gtest/gtest.h>

namespace adr::test {
namespace {

using dao::keyHash;
using dao::PackedRow;
using dao::ValueIndex;

std::vector<int32_t> rowsOf(const ValueIndex& ix, const Text& key) {
    const auto r = ix.rows(keyHash(key));
    return {r.begin(), r.end()};
}

TEST(ValueIndex, RowsFollowTheirKeysThroughChanges) {
    ValueIndex ix(/*text=*/true, 4);
    const std::vector<Text> names = {u"Müller", u"MEIER", u"müller", u"Bauer"};
    for (size_t r = 0; r < names.size(); ++r)
        ix.append(PackedRow({Variant(names[r])}), 0, static_cast<int32_t>(r));
    ix.append(PackedRow({Variant::null()}), 0, 4);  // Null has no key
    EXPECT_EQ(rowsOf(ix, u"MÜLLER"), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(rowsOf(ix, u"MEIER"), (std::vector<int32_t>{1}));
    EXPECT_TRUE(rowsOf(ix, u"SCHMIDT").empty());

    const Variant meier(u"Meier"), mueller(u"Müller"), bauer(u"bauer");
    ix.move(1, &meier, mueller);  // one row left its key, another list grew
    EXPECT_TRUE(rowsOf(ix, u"MEIER").empty());
    EXPECT_EQ(rowsOf(ix, u"MÜLLER"), (std::vector<int32_t>{0, 1, 2}));
    ix.move(0, &mueller, Variant::null());
    ix.move(2, &mueller, bauer);
    EXPECT_EQ(rowsOf(ix, u"MÜLLER"), (std::vector<int32_t>{1}));
    EXPECT_EQ(rowsOf(ix, u"BAUER"), (std::vector<int32_t>{2, 3}));
    ix.move(5, nullptr, meier);  // a new row
    EXPECT_EQ(rowsOf(ix, u"MEIER"), (std::vector<int32_t>{5}));
}

TEST(ValueIndex, NumbersAreKeyedByValueWhateverTheirKind) {
    ValueIndex ix(/*text=*/false, 0);
    const std::vector<Variant> values = {Variant(int16_t{-1}), Variant(true), Variant(-1.0),
                                         Variant(int32_t{0}), Variant(0.5)};
    for (size_t r = 0; r < values.size(); ++r)
        ix.append(PackedRow({values[r]}), 0, static_cast<int32_t>(r));
    EXPECT_EQ(rowsOf(ix, dao::numberKey(-1)), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(rowsOf(ix, dao::numberKey(0)), (std::vector<int32_t>{3}));
    EXPECT_EQ(rowsOf(ix, dao::numberKey(0.5)), (std::vector<int32_t>{4}));
    const PackedRow row({Variant(true)});
    EXPECT_TRUE(dao::hasKey(row, 0, false, dao::numberKey(-1)));
    EXPECT_FALSE(dao::hasKey(row, 0, false, dao::numberKey(0)));
}

}  // namespace
}  // namespace adr::test
