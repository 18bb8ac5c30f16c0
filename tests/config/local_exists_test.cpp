#include "config/local_exists.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_platform.h"
#include "text/convert.h"

namespace adr::test {
namespace {

// Settings of a server installation that fail the test when asked: the local
// test must answer from the disk alone.
class ServerSettingsNotToAsk : public SuiteSettings {
  public:
    int32_t serverKind() override {
        ADD_FAILURE() << "the server kind was asked";
        return 2;
    }
};

TEST(ExistsOnDisk, AnswersFromTheDiskAloneAlsoOnAServerInstallation) {
    TestPlatform tp;
    ServerSettingsNotToAsk settings;
    ProcessState st(tp.platform(), settings);
    tp.writeFile(u"C:\\Daten\\Projekt.KV3DB", "daten");
    std::filesystem::create_directories(tp.host(u"C:\\Daten\\Unter"));
    struct Case {
        const char16_t* path;
        bool dir;
        bool answer;
    };
    // ADRESSEN.KV3DB always exists on a server; on this disk it does not.
    for (const Case c :
         {Case{u"C:\\Daten\\Projekt.KV3DB", false, true},
          Case{u"C:\\Daten\\ADRESSEN.KV3DB", false, false}, Case{u"C:\\Daten\\Unter", true, true},
          Case{u"C:\\Daten\\Unter", false, false}, Case{u"", false, false}}) {
        EXPECT_EQ(existsOnDisk(st, c.path, c.dir), c.answer) << toUtf8(c.path) << " dir=" << c.dir;
    }
    EXPECT_EQ(st.db.serverKind, 0);
}

TEST(ExistsOnDisk, ReadsTheSlowAccessFactorOnceAndTurnsQuickOffOnASlowSystem) {
    struct Case {
        const char* ini;
        int16_t factor;
        bool quickAfter;
    };
    for (const Case c : {Case{"[SYS]\nZugriff_Slow=3\n", 3, false},
                         Case{"[SYS]\nZugriff_Slow=2\n", 2, true}, Case{"", 1, true}}) {
        TestPlatform tp;
        tp.ini(c.ini);
        tp.writeFile(u"C:\\Daten\\ADRESSEN.KV3DB", "daten");
        bool quick = true;
        EXPECT_TRUE(existsOnDisk(tp.state(), u"C:\\Daten\\ADRESSEN.KV3DB", false, quick)) << c.ini;
        EXPECT_EQ(tp.state().config.slowAccessFactor, c.factor) << c.ini;
        EXPECT_EQ(quick, c.quickAfter) << c.ini;
    }
}

}  // namespace
}  // namespace adr::test
