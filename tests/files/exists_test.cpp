#include "files/exists.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/server_mode.h"
#include "flaky_file_system.h"
#include "text/convert.h"

namespace adr::test {
namespace {

class ExistsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tp.writeFile(u"C:\\Daten\\ADRESSEN.KV3DB", "daten");
        tp.writeFile(u"C:\\Daten\\leer.txt", "");
        std::filesystem::create_directories(tp.host(u"C:\\Daten\\Unter"));
    }
    ProcessState& st() { return f.state; }
    bool exists(TextView path, bool bDir = false, bool bQuick = false) {
        return Uexist(st(), path, bDir, false, bQuick);
    }

    FlakyPlatform f;
    TestPlatform& tp = f.tp;
};

TEST_F(ExistsTest, FilesAndDirectoriesAnswerAsAsked) {
    struct Case {
        const char16_t* path;
        bool bDir;
        bool answer;
    };
    for (const Case& c :
         {Case{u"C:\\Daten\\ADRESSEN.KV3DB", false, true},
          Case{u"c:\\daten\\adressen.kv3db", false, true},
          Case{u"C:\\Daten\\fehlt.KV3DB", false, false},
          Case{u"C:\\Daten\\leer.txt", false, true},  // archive bit
          Case{u"", false, false}, Case{u"", true, false}, Case{u"C:\\Daten\\", false, false},
          Case{u"C:\\Daten\\", true, true}, Case{u"C:\\Daten", true, true},
          Case{u"C:\\Daten\\Unter", true, true}, Case{u"C:\\Daten\\Unter", false, false},
          Case{u"C:\\Daten\\fehlt", true, false}, Case{u"C:", false, false}, Case{u"c", true, true},
          Case{u"c:", true, true}, Case{u"C:\\", true, true}}) {
        EXPECT_EQ(exists(c.path, c.bDir), c.answer) << toUtf8(c.path) << " bDir=" << c.bDir;
    }
}

TEST_F(ExistsTest, AnEmptyFileCountsOnlyWithOneOfTheFileBits) {
    for (const uint32_t bits : {attr::kReadOnly, attr::kHidden, attr::kSystem, attr::kArchive}) {
        f.fs.attributesAre = bits;
        EXPECT_TRUE(exists(u"C:\\Daten\\leer.txt")) << bits;
    }
    f.fs.attributesAre = attr::kNormal;
    EXPECT_FALSE(exists(u"C:\\Daten\\leer.txt"));
}

TEST_F(ExistsTest, ABareDriveLetterIsTheRootOfThatDrive) {
    exists(u"C", true);
    ASSERT_FALSE(f.fs.attributePaths.empty());
    EXPECT_EQ(f.fs.attributePaths.back(), u"c:\\");
    exists(u"C:", true);
    EXPECT_EQ(f.fs.attributePaths.back(), u"c:\\");
}

TEST_F(ExistsTest, ALengthReadThatFailsOnceIsReadAgain) {
    f.fs.lengthFailures = 1;
    EXPECT_TRUE(exists(u"C:\\Daten\\ADRESSEN.KV3DB"));
    EXPECT_EQ(f.fs.lengthReads, 2);
    EXPECT_EQ(f.fs.attributeReads, 0);
    EXPECT_EQ(tp.clock.sleeps(), 1);
    EXPECT_EQ(tp.loop.pumps(), 2);
}

TEST_F(ExistsTest, QuickStopsAfterTwoFailedLengthReadsOtherwiseTheAttributesDecide) {
    st().config.slowAccessFactor = 2;
    f.fs.lengthFailures = 2;
    bool quick = true;
    EXPECT_FALSE(Uexist(st(), u"C:\\Daten\\ADRESSEN.KV3DB", false, false, quick));
    EXPECT_TRUE(quick);
    EXPECT_EQ(f.fs.attributeReads, 0);

    f.fs.lengthFailures = 2;
    EXPECT_TRUE(UexistLocal(st(), u"C:\\Daten\\ADRESSEN.KV3DB", false, false));
    EXPECT_EQ(f.fs.attributeReads, 1);
}

TEST_F(ExistsTest, TheAttributesAreReadUpToThreeTimes) {
    struct Case {
        int failures;
        bool answer;
        int reads;
    };
    for (const Case c : {Case{2, true, 3}, Case{3, false, 3}}) {
        FlakyPlatform g;
        g.tp.writeFile(u"C:\\datei.txt", "x");
        g.fs.lengthFailures = 2;
        g.fs.attributeFailures = c.failures;
        EXPECT_EQ(UexistLocal(g.state, u"C:\\datei.txt", false, false), c.answer);
        EXPECT_EQ(g.fs.attributeReads, c.reads) << c.failures;
        // 1 ms after the first length read, 0 ms before the attributes, 1 ms after each failure.
        EXPECT_EQ(g.tp.clock.sleptMs(), 1 + c.failures) << c.failures;
    }
}

TEST_F(ExistsTest, WildcardsAndQuickOnAFastSystemUseTheListing) {
    struct Case {
        const char16_t* path;
        bool quick;
        int16_t factor;
        bool answer;
        bool listed;
    };
    for (const Case c : {Case{u"C:\\Daten\\*.KV3DB", false, 1, true, true},
                         Case{u"C:\\Daten\\*.XYZ", false, 1, false, true},
                         Case{u"C:\\Daten\\Unt*", false, 3, false, true},  // directories never
                         Case{u"C:\\Daten\\ADRESSEN.KV3DB", true, 1, true, true},
                         Case{u"C:\\Daten\\ADRESSEN.KV3DB", true, 2, true, false},
                         Case{u"C:\\Daten\\ADRESSEN.KV3DB", false, 1, true, false}}) {
        FlakyPlatform g;
        g.tp.writeFile(u"C:\\Daten\\ADRESSEN.KV3DB", "daten");
        std::filesystem::create_directories(g.tp.host(u"C:\\Daten\\Unter"));
        g.state.config.slowAccessFactor = c.factor;
        bool quick = c.quick;
        EXPECT_EQ(Uexist(g.state, c.path, false, false, quick), c.answer) << toUtf8(c.path);
        EXPECT_EQ(g.fs.listings > 0, c.listed) << toUtf8(c.path) << " factor " << c.factor;
        if (!c.answer && c.listed) {
            EXPECT_EQ(g.fs.listings, 2);  // a second look after the message loop ran
        }
    }
}

TEST_F(ExistsTest, ASlowSystemTurnsQuickOff) {
    tp.ini("[SYS]\nZugriff_Slow=3\n");
    bool quick = true;
    EXPECT_TRUE(Uexist(st(), u"C:\\Daten\\ADRESSEN.KV3DB", false, false, quick));
    EXPECT_EQ(st().config.slowAccessFactor, 3);
    EXPECT_FALSE(quick);

    FlakyPlatform g;
    g.state.config.slowAccessFactor = 2;
    quick = true;
    Uexist(g.state, u"C:\\x.txt", false, false, quick);
    EXPECT_TRUE(quick);
}

TEST_F(ExistsTest, AFileAskedForAsADirectoryCountsAndTellsTheDeveloper) {
    EXPECT_TRUE(exists(u"C:\\Daten\\ADRESSEN.KV3DB", true));
    EXPECT_TRUE(tp.ui.shown().empty());
    EXPECT_FALSE(exists(u"C:\\Daten\\Unter\\keine", true));

    st().config.developerMachine = true;
    EXPECT_TRUE(exists(u"C:\\Daten\\ADRESSEN.KV3DB", true));
    ASSERT_EQ(tp.ui.shown().size(), 2u);
    EXPECT_EQ(tp.ui.shown()[0].title, u"bIstEntwicklung");
    EXPECT_NE(tp.ui.shown()[0].text.find(u"Es wurde nach einem Dir gesucht"), Text::npos);
    EXPECT_NE(tp.ui.shown()[1].text.find(u"Aber den File gibt es!"), Text::npos);
    EXPECT_NE(tp.ui.shown()[1].text.find(u"C:\\Daten\\ADRESSEN.KV3DB"), Text::npos);
}

TEST_F(ExistsTest, ProgramsLibrariesAndIniFilesAreAlwaysLookedForOnDisk) {
    tp.setEnv("ADRBRIDGE_SERVER_KIND", "2");
    tp.writeFile(u"C:\\Programme\\AdrCenter.exe", "x");
    tp.writeFile(u"C:\\Programme\\kv.dll", "x");
    tp.writeFile(u"C:\\Programme\\Tenderix.ini", "x");
    for (const char16_t* p : {u"C:\\Programme\\AdrCenter.exe", u"C:\\Programme\\kv.dll",
                              u"C:\\Programme\\Tenderix.ini"}) {
        EXPECT_TRUE(exists(p)) << toUtf8(p);
    }
    EXPECT_FALSE(exists(u"C:\\Programme\\Fehlt.EXE"));
    EXPECT_TRUE(IsServerMode(st()));
}

}  // namespace
}  // namespace adr::test
