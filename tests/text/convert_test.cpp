#include "text/convert.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace adr {
namespace {

TEST(Utf8Test, RoundTripsAndReplacesBrokenInput) {
    const Text samples[] = {u"", u"Grüße", u"ž€", u"\U0001F600", Text(1, kSeparator)};
    for (const auto& s : samples) EXPECT_EQ(fromUtf8(toUtf8(s)), s);
    EXPECT_EQ(toUtf8(u"ž"), "\xC5\xBE");
    EXPECT_EQ(fromUtf8("a\xFF"
                       "b"),
              u"a\uFFFDb");
    EXPECT_EQ(fromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong '/'
    EXPECT_EQ(fromUtf8("\xE2\x82"), u"\uFFFD\uFFFD");  // cut short
    EXPECT_EQ(toUtf8(Text(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf8Test, PlainAsciiBeforeAndAfterOtherCharacters) {
    const std::pair<Text, std::string> cases[] = {
        {u"ADRCENTER", "ADRCENTER"},
        {u"\x7F~ ", "\x7F~ "},
        {u"Straße 5",
         "Stra\xC3\x9F"
         "e 5"},
        {u"ß", "\xC3\x9F"},
        {u"abc\U0001F600", "abc\xF0\x9F\x98\x80"},
    };
    for (const auto& [text, utf8] : cases) {
        EXPECT_EQ(toUtf8(text), utf8);
        EXPECT_EQ(fromUtf8(utf8), text);
    }
    EXPECT_EQ(fromUtf8("ok\xFF"), u"ok\uFFFD");
    EXPECT_EQ(toUtf8(Text(u"ab") + char16_t(0xDC00)), "ab\xEF\xBF\xBD");
}

TEST(Cp1252Test, SeparatorUmlautsAndUnmappable) {
    EXPECT_EQ(fromCp1252("\x9E"), Text(1, kSeparator));
    EXPECT_EQ(toCp1252(Text(1, kSeparator)), "\x9E");
    EXPECT_EQ(fromCp1252("\xE4\xF6\xFC\xDF\x80"), u"äöüß€");
    EXPECT_EQ(toCp1252(u"äöüß€"), "\xE4\xF6\xFC\xDF\x80");
    EXPECT_EQ(toCp1252(u"Ωx"), "?x");
    // Every byte reads and writes back unchanged.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(toCp1252(fromCp1252(all)), all);
}

}  // namespace
}  // namespace adr
