#include "platform/regional_settings.h"

#include <gtest/gtest.h>

#include "text/date.h"

namespace adr {
namespace {

TEST(RegionalSettings, TheLocaleIsResolvedPerCategory) {
    struct Case {
        std::map<std::string, std::string> env;
        bool numbers, dates, booleans;
    };
    const Case cases[] = {
        {{}, false, false, false},
        {{{"LANG", "de_DE.UTF-8"}}, true, true, true},
        {{{"LANG", "de_AT"}, {"LC_TIME", "en_GB.UTF-8"}}, true, false, true},
        {{{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "de_CH.UTF-8"}}, true, false, false},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "de"}}, false, false, true},
        {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}, {"LC_TIME", "de_DE"}}, false, false, false},
        {{{"LC_ALL", "de_DE@euro"}, {"LANG", "C"}}, true, true, true},
        {{{"LANG", "dee_XX"}}, false, false, false},
        {{{"LANG", ""}, {"LC_NUMERIC", "de_DE"}}, true, false, false},
    };
    for (const auto& c : cases) {
        const RegionalSettings r = regionalSettings(MapEnvironment(c.env));
        EXPECT_EQ(r.germanNumbers, c.numbers);
        EXPECT_EQ(r.germanDates, c.dates);
        EXPECT_EQ(r.germanBooleans, c.booleans);
    }
}

TEST(RegionalSettings, ValuesAsTextInGermanAndOtherwise) {
    const RegionalSettings de{true, true, true}, other{};
    const double day = makeDate({2024, 12, 31, 0, 0, 0});
    const double moment = makeDate({2024, 12, 31, 14, 5, 9});
    const double time = makeDate({1899, 12, 30, 8, 30, 0});
    struct Case {
        Variant v;
        const char16_t* german;
        const char16_t* otherwise;
    };
    const Case cases[] = {
        {Variant(1234.5), u"1234,5", u"1234.5"},
        {Variant(-0.25), u"-0,25", u"-0.25"},
        {Variant(3.0), u"3", u"3"},
        {Variant(int32_t{1234567}), u"1234567", u"1234567"},
        {Variant(int16_t{-7}), u"-7", u"-7"},
        {Variant(true), u"Wahr", u"True"},
        {Variant(false), u"Falsch", u"False"},
        {Variant::date(day), u"31.12.2024", u"2024-12-31"},
        {Variant::date(moment), u"31.12.2024 14:05:09", u"2024-12-31 14:05:09"},
        {Variant::date(time), u"08:30:00", u"08:30:00"},
        {Variant(Text(u"1.5 Text")), u"1.5 Text", u"1.5 Text"},
        {Variant::null(), u"", u""},
        {Variant(), u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(regionalText(c.v, de), c.german);
        EXPECT_EQ(regionalText(c.v, other), c.otherwise);
    }
}

}  // namespace
}  // namespace adr
