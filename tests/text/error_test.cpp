#include "text/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace adr {
namespace {

TEST(ErrorTest, SkipHandsBackTheFailureAndKeepsGoing) {
    int ran = 0;
    EXPECT_FALSE(skip([&] { ++ran; }).has_value());
    auto e = skip([&] { throw Error(err::kFileNotFound); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->number(), 53);
    EXPECT_EQ(e->description(), u"File not found");
    auto foreign = skip([] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(foreign.has_value());
    EXPECT_EQ(foreign->number(), 5);
    EXPECT_EQ(foreign->description(), u"boom");
    EXPECT_EQ(ran, 1);
}

// The numbers are the contract; each name stands for its number and every
// layer reads the same description, with the detail in place of Jet's "|".
TEST(ErrorTest, EachNumberHasOneNameAndOneDescription) {
    struct Case {
        int32_t number, named;
        const char16_t* detail;
        const char16_t* description;
    };
    const Case cases[] = {
        {53, err::kFileNotFound, u"", u"File not found"},
        {76, err::kPathNotFound, u"", u"Path not found"},
        {91, err::kObjectNotSet, u"", u"Object variable or With block variable not set"},
        {3010, err::kJetTableExists, u"ADR", u"Table 'ADR' already exists."},
        {3024, err::kJetFileNotFound, u"C:\\a.KV3DB", u"Could not find file 'C:\\a.KV3DB'."},
        {3024, err::kJetFileNotFound, u"", u"Could not find file ''."},
        {3265, err::kJetItemNotFound, u"Nr", u"Item not found in this collection."},
        {3343, err::kJetNotADatabase, u"x.KV3DB", u"Unrecognized database format 'x.KV3DB'."},
        {3356, err::kJetExclusive, u"a|b",
         u"You attempted to open a database that is already opened exclusively by another "
         u"user ('a|b')."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.named, c.number);
        EXPECT_EQ(standardDescription(c.named, c.detail), Text(c.description)) << c.number;
        if (Text(c.detail).empty()) {
            EXPECT_EQ(Error(c.named).description(), Text(c.description)) << c.number;
        }
    }
    // A number outside the table: the detail alone tells what happened.
    EXPECT_EQ(standardDescription(4711), Text());
    EXPECT_EQ(standardDescription(4711, u"engine says no"), u"engine says no");
}

}  // namespace
}  // namespace adr
