#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "server/start_command_line.h"

namespace adr {
namespace {

TEST(StartCommandLine, EveryParameterTextArrivesAsExactlyOneArgument) {
    const Text sep(1, kSeparator);
    const Text cases[] = {
        u"KOSTEN[10301515" + sep + u"5" + sep + u"C:\\Daten\\ADRESSEN.KV3DB" + sep + u"0" + sep +
            u"0" + sep + u"KOSTEN",
        u"",
        u"a\" --evil \"b",
        u"trailing\\",
        u"C:\\Daten\\",
        u"x\\\"y",
        u"two  blanks\tand tab",
    };
    for (const Text& raw : cases) {
        const auto parts = splitCommandLine(startCommandLine(u"C:\\Pro gramm\\AdrCenter.exe", raw));
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0], u"C:\\Pro gramm\\AdrCenter.exe");
        EXPECT_EQ(parts[1], raw);
    }
}

TEST(StartCommandLine, OrdinaryValuesGiveTheClassicCommandLine) {
    EXPECT_EQ(startCommandLine(u"C:\\P\\AdrCenter.exe", u"K[1]\u017E0"),
              u"C:\\P\\AdrCenter.exe \"K[1]\u017E0\"");
    EXPECT_EQ(quoteArgument(u"a\"b"), u"\"a\\\"b\"");
    EXPECT_EQ(quoteArgument(u"a\\"), u"\"a\\\\\"");
}

}  // namespace
}  // namespace adr
