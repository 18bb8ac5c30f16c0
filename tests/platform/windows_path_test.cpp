#include "platform/windows_path.h"

#include <gtest/gtest.h>

#include "platform/posix_file_system.h"
#include "support/temp_dir.h"
#include "text/convert.h"

namespace adr {
namespace {

TEST(PathMapping, ReadsDriveMapAndUncRoot) {
    MapEnvironment env({{"ADRBRIDGE_DRIVES", " c = /srv/kv/c/ ; K:=/mnt/k;bad;XY=/x;Q="},
                        {"ADRBRIDGE_UNC_ROOT", "/srv/unc/"}});
    const auto m = PathMapping::fromEnvironment(env);
    ASSERT_EQ(m.drives.size(), 2u);
    EXPECT_EQ(m.drives.at(u'C'), "/srv/kv/c");
    EXPECT_EQ(m.drives.at(u'K'), "/mnt/k");
    EXPECT_EQ(m.uncRoot, "/srv/unc");
}

TEST(PathMapping, LiteralPaths) {
    MapEnvironment env(
        {{"ADRBRIDGE_DRIVES", "C=/srv/kv/c;K=/mnt/k"}, {"ADRBRIDGE_UNC_ROOT", "/srv/unc"}});
    const auto m = PathMapping::fromEnvironment(env);
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\Daten\\ADRESSEN.KV3DB", "/srv/kv/c/Daten/ADRESSEN.KV3DB"},
        {"c:\\Daten\\", "/srv/kv/c/Daten/"},
        {"K:", "/mnt/k"},
        {"K:\\", "/mnt/k"},
        {"C:Daten", "/srv/kv/c/Daten"},
        {"D:\\x", "/mnt/d/x"},
        {"\\\\server\\share\\x.txt", "/srv/unc/server/share/x.txt"},
        {"/home/u/x\\y", "/home/u/x/y"},
        {"rel\\a.txt", "rel/a.txt"},
        {"", ""},
        // ".." never climbs above the drive's or the share's root.
        {"C:\\Daten\\..\\Programm\\.\\x.exe", "/srv/kv/c/Programm/x.exe"},
        {"C:\\..\\..\\etc\\passwd", "/srv/kv/c/etc/passwd"},
        {"C:..\\x", "/srv/kv/c/x"},
        {"K:\\a\\..\\..\\", "/mnt/k"},
        {"\\\\server\\share\\..\\..\\x", "/srv/unc/server/share/x"},
        {"\\\\server\\..\\x", "/srv/unc/server/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(m.literal(T(c.in)).string(), c.out) << c.in;
}

TEST(PathMapping, UnsetUncRootDefaultsToNet) {
    MapEnvironment env;
    EXPECT_EQ(PathMapping::fromEnvironment(env).literal(u"\\\\srv\\s").string(), "/net/srv/s");
}

TEST(ResolveNoCase, FindsComponentsIgnoringCase) {
    test::TempDir d;
    d.write("Daten/Sub Dir/Adressen.KV3DB", "x");
    EXPECT_EQ(resolveNoCase(d / "DATEN/sub dir/ADRESSEN.kv3db"),
              d / "Daten/Sub Dir/Adressen.KV3DB");
    // An exact name wins; a missing tail is kept as spelled.
    EXPECT_EQ(resolveNoCase(d / "daten/NEU/x.txt"), d / "Daten/NEU/x.txt");
    EXPECT_EQ(resolveNoCase(d / "Daten"), d / "Daten");
}

TEST(ResolveNoCase, UmlautsIgnoreCaseToo) {
    test::TempDir d;
    d.write("Bäder/Übersicht.txt", "x");
    EXPECT_EQ(resolveNoCase(d / "BÄDER/übersicht.TXT"), d / "Bäder/Übersicht.txt");
}

TEST(PosixFileSystemPaths, HostPathMapsAndLooksUp) {
    test::TempDir d;
    d.write("c/Daten/ADRESSEN.KV3DB", "x");
    MapEnvironment env({{"ADRBRIDGE_DRIVES", "C=" + (d / "c").string()}});
    PosixFileSystem fs(env);
    EXPECT_EQ(fs.hostPath(u"c:\\daten\\adressen.kv3db"), d / "c/Daten/ADRESSEN.KV3DB");
    // The setting is read on every call.
    env.set("ADRBRIDGE_DRIVES", "C=/elsewhere");
    EXPECT_EQ(fs.hostPath(u"C:\\x").string(), "/elsewhere/x");
}

}  // namespace
}  // namespace adr
