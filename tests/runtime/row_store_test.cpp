// A recordset's rows, their row ids and their value indexes stay in step
// through random adds and replacements, whether an index was made before the
// changes or after them: each row is in exactly the entry of its key, a row
// holding Null in none.

#include "runtime/dao/row_store.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "text/strings.h"

namespace adr::test {
namespace {

TEST(RowStore, IndexesFollowTheRowsThroughAddsAndReplacements) {
    const std::vector<Variant> texts = {Variant(u"Müller"), Variant(u"MÜLLER"),  Variant(u"muller"),
                                        Variant(u"Straße"), Variant(u"STRASSE"), Variant::null()};
    const std::vector<Variant> numbers = {Variant(int32_t{-1}), Variant(true),
                                          Variant(-1.0),        Variant(0.5),
                                          Variant(int16_t{0}),  Variant::null()};
    const std::vector<const std::vector<Variant>*> pools = {&texts, &numbers};
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
        auto randomRow = [&] {
            return std::vector<Variant>{texts[pick(texts.size())], numbers[pick(numbers.size())]};
        };
        dao::RowStore store;
        std::vector<int64_t> rowids;
        store.index(0, /*text=*/true);  // the text column's index from the start
        for (int step = 0; step < 300; ++step) {
            if (step == 150) store.index(1, /*text=*/false);  // the other's from the rows so far
            const size_t what = store.empty() ? 0 : pick(3);
            if (what == 0) {
                store.add(randomRow(), 100 + step);
                rowids.push_back(100 + step);
            } else if (what == 1) {
                store.replace(pick(store.size()), randomRow());
            } else {
                store.replace(pick(store.size()), std::vector<size_t>{pick(2)}, randomRow());
            }
        }
        for (size_t r = 0; r < store.size(); ++r) ASSERT_EQ(store.rowid(r), rowids[r]);
        for (size_t c = 0; c < 2; ++c) {
            const bool text = c == 0;
            std::set<Text> keys;
            for (const Variant& v : *pools[c])
                if (!v.isNull()) keys.insert(text ? upper(v.text()) : dao::numberKey(v.toNumber()));
            size_t indexed = 0, valued = 0;
            for (const Text& key : keys) {
                std::vector<int32_t> expected;
                for (size_t r = 0; r < store.size(); ++r)
                    if (dao::hasKey(store.row(r), c, text, key))
                        expected.push_back(static_cast<int32_t>(r));
                const auto got = store.index(c, text).rows(dao::keyHash(key));
                EXPECT_EQ(std::vector<int32_t>(got.begin(), got.end()), expected);
                indexed += got.size();
            }
            for (size_t r = 0; r < store.size(); ++r) valued += store.row(r).isNull(c) ? 0 : 1;
            EXPECT_EQ(indexed, valued) << "column " << c;
        }
    }
}

}  // namespace
}  // namespace adr::test
