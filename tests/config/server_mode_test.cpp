#include "config/server_mode.h"

#include <gtest/gtest.h>

#include "support/test_platform.h"
#include "text/error.h"

namespace adr::test {
namespace {

// Counts how often the settings are asked.
class CountingSettings : public SuiteSettings {
  public:
    explicit CountingSettings(int32_t kind) : kind(kind) {}
    int32_t serverKind() override {
        ++asked;
        if (broken) throw Error(err::kTypeMismatch);
        return kind;
    }
    int32_t kind;
    int asked = 0;
    bool broken = false;
};

TEST(IsServerModeTest, AKnownKindIsAskedOnceAndZeroOnEveryCall) {
    struct Case {
        int32_t kind;
        bool server;
        int16_t seen;
        int askedAfterThree;
    };
    for (const Case c : {Case{1, false, 1, 1}, Case{2, true, 2, 1}, Case{5, true, 5, 1},
                         Case{0, false, 0, 3}, Case{-4, false, -4, 3}, Case{70000, false, 0, 3}}) {
        TestPlatform tp;
        CountingSettings settings(c.kind);
        ProcessState st(tp.platform(), settings);
        for (int i = 0; i < 3; ++i) {
            int16_t kind = 99;
            EXPECT_EQ(IsServerMode(st, kind), c.server) << c.kind;
            EXPECT_EQ(kind, c.seen) << c.kind;
        }
        EXPECT_EQ(settings.asked, c.askedAfterThree) << c.kind;
    }
}

TEST(IsServerModeTest, BrokenSettingsMeanNoServerAndAreAskedAgain) {
    TestPlatform tp;
    CountingSettings settings(2);
    settings.broken = true;
    ProcessState st(tp.platform(), settings);
    int16_t kind = 7;
    EXPECT_FALSE(IsServerMode(st, kind));
    EXPECT_EQ(kind, 0);
    settings.broken = false;
    EXPECT_TRUE(IsServerMode(st, kind));
    EXPECT_EQ(kind, 2);
}

TEST(IsServerModeTest, TheKindComesFromTheEnvironmentSetting) {
    TestPlatform tp;
    EXPECT_FALSE(IsServerMode(tp.state()));
    EXPECT_EQ(tp.state().db.serverKind, 1);
    TestPlatform tp2;
    tp2.setEnv("ADRBRIDGE_SERVER_KIND", "3");
    int16_t kind = 0;
    EXPECT_TRUE(IsServerMode(tp2.state(), kind));
    EXPECT_EQ(kind, 3);
}

}  // namespace
}  // namespace adr::test
