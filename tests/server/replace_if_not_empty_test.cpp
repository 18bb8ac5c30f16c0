#include <gtest/gtest.h>

#include "server/replace_if_not_empty.h"

namespace adr {
namespace {

TEST(ReplaceIfNotEmpty, ReplacesEveryOccurrenceWithTheCompareMode) {
    struct Case {
        Text in;
        Text find, with;
        Compare mode;
        Text out;
    };
    const Case cases[] = {
        {u"", u",", u";", Compare::Text, u""},
        {u"4,7,,9", u",", u"\u017E", Compare::Text, u"4\u017E7\u017E\u017E9"},
        {u"aXbxc", u"x", u"-", Compare::Text, u"a-b-c"},
        {u"aXbxc", u"x", u"-", Compare::Binary, u"aXb-c"},
        {u"nothing", u",", u";", Compare::Text, u"nothing"},
    };
    for (const Case& c : cases) {
        Text t = c.in;
        ReplaceIfNotEmpty(t, c.find, c.with, c.mode);
        EXPECT_EQ(t, c.out);
    }
}

}  // namespace
}  // namespace adr
