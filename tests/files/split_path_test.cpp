#include "files/split_path.h"

#include <gtest/gtest.h>

#include "platform/file_system_wrapper.h"
#include "support/test_platform.h"
#include "text/convert.h"

namespace adr::test {
namespace {

// A file system whose current directory is a Windows path.
class FixedCurrentDirectory : public FileSystemWrapper {
  public:
    FixedCurrentDirectory(FileSystem& fs, Text current)
        : FileSystemWrapper(fs), current_(std::move(current)) {}
    Text currentDirectory() override { return current_; }

  private:
    Text current_;
};

struct Case {
    const char16_t* current;
    const char16_t* path;
    const char16_t *drive, *dir, *fileName, *driveDir, *baseName, *ext;
};

TEST(SplitPathTest, PathsFallIntoTheirPieces) {
    const Case cases[] = {
        {u"C:\\Arbeit", u"C:\\Daten\\Projekte\\P1.KV3OB", u"C:", u"\\Daten\\Projekte", u"P1.KV3OB",
         u"C:\\Daten\\Projekte", u"P1", u"KV3OB"},
        {u"C:\\Arbeit", u"D:\\P1.KV3OB", u"D:", u"\\", u"P1.KV3OB", u"D:\\", u"P1", u"KV3OB"},
        {u"C:\\Arbeit", u"\\\\server\\share\\x.txt", u"", u"\\\\server\\share", u"x.txt",
         u"\\\\server\\share", u"x", u"txt"},
        {u"K:\\Arbeit", u"\\Daten\\x.txt", u"K:", u"\\Daten", u"x.txt", u"K:\\Daten", u"x", u"txt"},
        {u"C:\\Arbeit", u"datei.txt", u"C:", u"\\Arbeit", u"datei.txt", u"C:\\Arbeit", u"datei",
         u"txt"},
        {u"C:\\", u"datei.txt", u"C:", u"\\", u"datei.txt", u"C:\\", u"datei", u"txt"},
        // A drive-relative path stays on its drive: in its current folder when that
        // is the current directory's drive, else in its root; never below a host folder.
        {u"C:\\Arbeit", u"C:datei.txt", u"C:", u"\\Arbeit", u"datei.txt", u"C:\\Arbeit", u"datei",
         u"txt"},
        {u"c:\\Arbeit", u"C:datei.txt", u"C:", u"\\Arbeit", u"datei.txt", u"C:\\Arbeit", u"datei",
         u"txt"},
        {u"C:\\Arbeit", u"D:datei.txt", u"D:", u"\\", u"datei.txt", u"D:\\", u"datei", u"txt"},
        {u"/home/nutzer", u"K:bau.kv3db", u"K:", u"\\", u"bau.kv3db", u"K:\\", u"bau", u"kv3db"},
        {u"C:\\Arbeit", u"D:", u"D:", u"\\", u"", u"D:\\", u"", u""},
        {u"C:\\Arbeit", u"C:\\Daten\\", u"C:", u"\\Daten", u"", u"C:\\Daten", u"", u""},
        {u"C:\\Arbeit", u"C:\\a.b.c", u"C:", u"\\", u"a.b.c", u"C:\\", u"a.b", u"c"},
        {u"C:\\Arbeit", u"C:\\.profil", u"C:", u"\\", u".profil", u"C:\\", u".profil", u""},
        {u"C:\\Arbeit", u"C:\\Daten\\ohne", u"C:", u"\\Daten", u"ohne", u"C:\\Daten", u"ohne", u""},
        {u"C:\\Arbeit", u"C:\\Ä\\Größe.Kv3db", u"C:", u"\\Ä", u"Größe.Kv3db", u"C:\\Ä", u"Größe",
         u"Kv3db"},
    };
    for (const Case& c : cases) {
        TestPlatform tp;
        FixedCurrentDirectory fs(tp.fs, c.current);
        Platform p = tp.platform();
        Platform withCurrent{p.env,  fs,       p.profile,   p.ui,        p.clock, p.launcher,
                             p.loop, p.screen, p.clipboard, p.urlOpener, p.shell};
        ProcessState st(withCurrent, tp.settings);
        const PathParts parts = SplitPath(st, c.path);
        SCOPED_TRACE(toUtf8(c.path));
        EXPECT_EQ(parts.drive, c.drive);
        EXPECT_EQ(parts.dir, c.dir);
        EXPECT_EQ(parts.fileName, c.fileName);
        EXPECT_EQ(parts.driveDir, c.driveDir);
        EXPECT_EQ(parts.baseName, c.baseName);
        EXPECT_EQ(parts.ext, c.ext);
    }
}

}  // namespace
}  // namespace adr::test
