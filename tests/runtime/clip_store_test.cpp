// The clip store: storage areas as files, replaced whole on write.

#include <gtest/gtest.h>

#include "platform/posix_file_system.h"
#include "runtime/clip_store.h"
#include "support/temp_dir.h"
#include "text/error.h"

namespace adr {
namespace {

class ClipStoreTest : public ::testing::Test {
  protected:
    ClipStoreTest() : fs(env) { env.set("XDG_RUNTIME_DIR", dir.path().string()); }
    test::TempDir dir;
    MapEnvironment env;
    PosixFileSystem fs;
};

TEST_F(ClipStoreTest, AreasLiveInTheRuntimeFolderOrTheUsersTemporaryFolder) {
    EXPECT_EQ(clipAreaFile(env, 2), dir.path() / "adrbridge" / "clipstore" / "area-2.json");
    env.unset("XDG_RUNTIME_DIR");
    env.set("TMPDIR", "/var/tmp");
    env.set("USER", "anna");
    EXPECT_EQ(clipAreaFile(env, 0), "/var/tmp/adrbridge-anna/clipstore/area-0.json");
}

TEST_F(ClipStoreTest, WriteAreaReplacesTheFileWithWhatWasFilled) {
    EXPECT_EQ(readClipArea(env, fs, 2), std::nullopt);
    ClipStore store(env, fs);
    int32_t area = 2;
    store.ResetArea(area);
    store.SetSender(u"21");
    store.SetIdList(u"4\u017E7");
    store.SetSql(u"SELECT * FROM ADR");
    store.SetDatabasePath(u"C:\\Daten\\\"ADRESSEN\".KV3DB");
    store.WriteArea(area);
    const ClipArea expected{u"21", u"4\u017E7", u"SELECT * FROM ADR",
                            u"C:\\Daten\\\"ADRESSEN\".KV3DB"};
    EXPECT_EQ(readClipArea(env, fs, 2), expected);

    store.ResetArea(area);  // the file stays until the next write
    EXPECT_EQ(readClipArea(env, fs, 2), expected);
    store.SetSender(u"kv_Adr_Closing");
    store.WriteArea(area);
    EXPECT_EQ(readClipArea(env, fs, 2), (ClipArea{u"kv_Adr_Closing", u"", u"", u""}));
    EXPECT_EQ(readClipArea(env, fs, 1), std::nullopt);
    // Nothing but the area itself is left in the folder.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(clipStoreFolder(env))) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(ClipStoreTest, JsonCarriesEveryCharacter) {
    const ClipArea odd{u"a\"b\\c", u"\n\t\u0001", u"\u00e4\u20ac\U0001F600", u""};
    EXPECT_EQ(clipAreaFromJson(clipAreaToJson(odd)), odd);
    EXPECT_EQ(clipAreaFromJson(R"({"idList": "\u0034\u017e7", "other": "x", "sender":"21"})"),
              (ClipArea{u"21", u"4\u017E7", u"", u""}));
    EXPECT_EQ(clipAreaFromJson("{}"), ClipArea{});
}

TEST_F(ClipStoreTest, ABrokenAreaIsAnError) {
    for (const char* bad : {"", "[]", "{\"sender\": 21}", "{\"sender\": \"x\"", "{\"a\": \"\\q\"}",
                            "{} trailing", "{\"a\": \"\\u12\"}"}) {
        EXPECT_THROW(clipAreaFromJson(bad), Error) << bad;
    }
}

TEST_F(ClipStoreTest, AnUnwritableFolderIsAnError) {
    dir.write("blocker", "");
    env.set("XDG_RUNTIME_DIR", (dir.path() / "blocker").string());
    ClipStore store(env, fs);
    int32_t area = 2;
    EXPECT_THROW(store.WriteArea(area), Error);
}

}  // namespace
}  // namespace adr
