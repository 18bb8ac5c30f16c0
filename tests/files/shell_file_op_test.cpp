// ShellFileOp on real files: the arrival check, the report and its retry,
// the operation names, the flags the arguments give.

#include "files/shell_file_op.h"

#include <gtest/gtest.h>

#include "files/shell_paths.h"
#include "support/faulty_disk.h"
#include "support/test_platform.h"
#include "text/convert.h"

namespace adr {
namespace {

class ShellFileOpTest : public ::testing::Test {
  protected:
    ShellFileOpTest() : disk(tp.fs), over(tp, disk), st(over.state) {
        st.executablePath = u"/opt/kv/bin/KV_Start__Ribbon.exe";
    }
    test::TestPlatform tp;
    test::FaultyDisk disk;  // its lies: copies that say done while nothing arrived
    test::PlatformOver over;
    ProcessState& st;
};

TEST_F(ShellFileOpTest, CopyIntoAFolderChecksTheFileThereAndWritesTheBackslashBack) {
    tp.writeFile(u"C:\\a.txt", "A");
    std::filesystem::create_directories(tp.host(u"C:\\X"));
    Text from = u"C:\\a.txt", to = u"C:\\X";
    EXPECT_TRUE(ShellFileOp(st, 2, from, to, false, false, 0, true));
    EXPECT_EQ(to, u"C:\\X\\");
    EXPECT_TRUE(std::filesystem::exists(tp.host(u"C:\\X\\a.txt")));
    EXPECT_TRUE(tp.ui.shown().empty());

    // Two sources into one folder: both checked there.
    tp.writeFile(u"C:\\b.txt", "B");
    Text two = Text(u"C:\\a.txt") + u'\0' + u"C:\\b.txt", folder = u"C:\\Y";
    EXPECT_TRUE(ShellFileOp(st, 2, two, folder, false, false, 0, true));
    EXPECT_EQ(folder, u"C:\\Y\\");
    EXPECT_TRUE(std::filesystem::exists(tp.host(u"C:\\Y\\b.txt")));
}

// A folder copied to a new name is that name; copied into an existing
// folder it is looked for inside.
TEST_F(ShellFileOpTest, ACopiedFolderIsLookedForWhereTheCopyPutsIt) {
    tp.writeFile(u"C:\\Projekt\\a.txt", "A");
    Text from = u"C:\\Projekt", to = u"C:\\Kopie";
    EXPECT_TRUE(ShellFileOp(st, 2, from, to, false, false, 0, true));
    EXPECT_EQ(to, u"C:\\Kopie");
    EXPECT_EQ(tp.dir.read("c/Kopie/a.txt"), "A");
    Text into = u"C:\\Kopie";
    EXPECT_TRUE(ShellFileOp(st, 2, from, into, false, false, 0, true));
    EXPECT_EQ(into, u"C:\\Kopie\\");
    EXPECT_EQ(tp.dir.read("c/Kopie/Projekt/a.txt"), "A");
    EXPECT_TRUE(tp.ui.shown().empty());
}

// Several targets: paired one to one each names its copy (a folder merges
// into an existing one); with more targets than sources each source is
// looked for inside the folder at its place.
TEST_F(ShellFileOpTest, SeveralTargetsAreCheckedWhereTheShellPutsTheCopies) {
    tp.writeFile(u"C:\\a.txt", "A");
    tp.writeFile(u"C:\\Projekt\\p.txt", "P");
    tp.writeFile(u"C:\\Alt\\alt.txt", "alt");
    Text from = Text(u"C:\\a.txt") + u'\0' + u"C:\\Projekt";
    Text to = Text(u"C:\\1.txt") + u'\0' + u"C:\\Alt";
    EXPECT_TRUE(ShellFileOp(st, 2, from, to, false, false, 0, true));
    EXPECT_EQ(tp.dir.read("c/1.txt"), "A");
    EXPECT_EQ(tp.dir.read("c/Alt/p.txt"), "P");
    EXPECT_EQ(tp.dir.read("c/Alt/alt.txt"), "alt");
    EXPECT_FALSE(std::filesystem::exists(tp.host(u"C:\\Alt\\Projekt")));

    Text more = Text(u"C:\\Z1") + u'\0' + u"C:\\Z2" + u'\0' + u"C:\\Z3";
    EXPECT_TRUE(ShellFileOp(st, 2, from, more, false, false, 0, true));
    EXPECT_EQ(tp.dir.read("c/Z1/a.txt"), "A");
    EXPECT_EQ(tp.dir.read("c/Z2/Projekt/p.txt"), "P");
    EXPECT_FALSE(std::filesystem::exists(tp.host(u"C:\\Z3")));
    EXPECT_TRUE(tp.ui.shown().empty());
    // A file that did not arrive in its folder is found missing there.
    std::optional<Error> missing;
    Text other = Text(u"C:\\Y1") + u'\0' + u"C:\\Y2" + u'\0' + u"C:\\Y3";
    disk.lies = 1;
    EXPECT_FALSE(ShellFileOp(st, 2, from, other, false, true, 0, true, &missing));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->number(), -1);
    EXPECT_EQ(missing->source(), u"C:\\Y1\\a.txt");

    // A file onto an existing folder by name is the shell's refusal.
    std::optional<Error> last;
    Text onto = Text(u"C:\\Alt") + u'\0' + u"C:\\Neu";
    EXPECT_FALSE(ShellFileOp(st, 2, from, onto, false, true, 0, true, &last));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->number(), de::kFileDestIsFolder);
}

// The shell says done, the file is not there: reported as the failed
// operation, and a retry that works ends it well.
TEST_F(ShellFileOpTest, ACopyThatDidNotArriveIsReportedAndCanBeRetried) {
    tp.writeFile(u"C:\\a.txt", "A");
    tp.writeFile(u"C:\\b.txt", "B");
    disk.lies = 1;
    tp.ui.answer(mb::kRetry);
    Text from = Text(u"C:\\a.txt") + u'\0' + u"C:\\b.txt", to = u"C:\\Z";
    EXPECT_TRUE(ShellFileOp(st, 2, from, to, false, false, 0, true));
    ASSERT_EQ(tp.ui.shown().size(), 1u);
    const auto& box = tp.ui.shown()[0];
    EXPECT_EQ(box.title, u"Fehler beim Kopieren von Dateien...   KV_Start");
    EXPECT_NE(box.text.find(u"Fehler -1: Datei-Operation fehlgeschlagen"), Text::npos)
        << toUtf8(box.text);
    EXPECT_NE(box.text.find(u"\n\r\nQuelle: C:\\a.txt ; C:\\b.txt\r\nZiel:     C:\\Z\\"),
              Text::npos);

    // Cancel in the report: false, and the last error tells why.
    disk.lies = 1;
    Text again = u"C:\\a.txt", target = u"C:\\neu.txt";
    std::optional<Error> last;
    EXPECT_FALSE(ShellFileOp(st, 2, again, target, false, false, 0, true, &last));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->number(), -1);
    EXPECT_EQ(tp.ui.shown().size(), 2u);
}

TEST_F(ShellFileOpTest, AWildcardCopySkipsTheArrivalCheck) {
    tp.writeFile(u"C:\\Q\\a.txt", "A");
    disk.lies = 1;
    Text from = u"C:\\Q\\*.txt", to = u"C:\\W";
    EXPECT_TRUE(ShellFileOp(st, 2, from, to, false, true, 0, true));
}

TEST_F(ShellFileOpTest, AUserCancelIsReportedWithTheListsOfBothSides) {
    tp.ui.setVisible(true);
    tp.ui.cancelProgressAt(1);
    tp.writeFile(u"C:\\a.txt", "A");
    tp.writeFile(u"C:\\b.txt", "B");
    Text from = Text(u"C:\\a.txt") + u'\0' + u"C:\\b.txt";
    Text to = Text(u"C:\\1.txt") + u'\0' + u"C:\\2.txt";
    EXPECT_FALSE(ShellFileOp(st, 2, from, to, false, false, 0, false));
    ASSERT_EQ(tp.ui.shown().size(), 1u);
    EXPECT_NE(tp.ui.shown()[0].text.find(u"Abbruch durch den Benutzer"), Text::npos);
    EXPECT_NE(tp.ui.shown()[0].text.find(
                  u"Quelle: C:\\a.txt ; C:\\b.txt\r\nZiel:     C:\\1.txt ; C:\\2.txt"),
              Text::npos);
}

// Each failure names its operation; without error messages nothing is shown
// and the shell's code is the last error.
TEST_F(ShellFileOpTest, FailuresByOperation) {
    const struct {
        int32_t op;
        const char16_t* name;
    } cases[] = {{1, u"Verschieben"}, {2, u"Kopieren"}, {3, u"Löschen"}, {4, u"Umbenennen"}};
    for (const auto& c : cases) {
        tp.ui.clear();
        // A report cancelled once is not shown again with the same text.
        Text from = u"C:\\fehlt.txt", to = u"C:\\" + Text(c.name) + u".txt";
        EXPECT_FALSE(ShellFileOp(st, c.op, from, to, false, false, 0, true));
        // The shell's own error box, then the report.
        ASSERT_EQ(tp.ui.shown().size(), 2u);
        EXPECT_EQ(tp.ui.shown()[0].title, c.name);
        EXPECT_EQ(tp.ui.shown()[1].title,
                  u"Fehler beim " + Text(c.name) + u" von Dateien...   KV_Start");
        EXPECT_EQ(operationName(c.op), c.name);
        std::optional<Error> last;
        EXPECT_FALSE(ShellFileOp(st, c.op, from, to, false, true, 0, true, &last));
        EXPECT_EQ(tp.ui.shown().size(), 2u);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->number(), 2);
    }
}

// bConfirm lets the shell ask; without it the target is replaced quietly.
TEST_F(ShellFileOpTest, ConfirmAsksBeforeReplacing) {
    tp.writeFile(u"C:\\a.txt", "neu");
    tp.writeFile(u"C:\\b.txt", "alt");
    Text from = u"C:\\a.txt", to = u"C:\\b.txt";
    tp.ui.answer(mb::kNo);
    EXPECT_FALSE(ShellFileOp(st, 2, from, to, true, true, 0, true));
    EXPECT_EQ(tp.ui.shown().at(0).style, mb::kYesNo + mb::kQuestion);
    EXPECT_EQ(tp.dir.read("c/b.txt"), "alt");
    EXPECT_TRUE(ShellFileOp(st, 2, from, to, false, true, 0, true));
    EXPECT_EQ(tp.dir.read("c/b.txt"), "neu");
    EXPECT_EQ(tp.ui.shown().size(), 1u);
}

// In server mode structure files are copied inside the server: the answer
// is true whatever the server said (here: none is configured), and nothing
// is copied on disk. server_store_test.cpp copies one on a real server.
TEST_F(ShellFileOpTest, ServerModeCopiesStructuresInsideTheServer) {
    tp.setEnv("ADRBRIDGE_SERVER_KIND", "2");
    tp.setEnv("ADRBRIDGE_SERVER_DSN", "host=/nonexistent/socket");
    tp.ini("[Datei Verzeichnisse]\nSTRUKTUREN=C:\\Strukturen\\\n");
    tp.writeFile(u"C:\\Strukturen\\s.kv3st", "S");
    Text from = u"C:\\Strukturen\\s.kv3st", to = u"C:\\Temp\\s.kv3st";
    EXPECT_TRUE(ShellFileOp(st, 2, from, to, false, true, 0, true));
    EXPECT_FALSE(std::filesystem::exists(tp.host(to)));
}

TEST(ShellPaths, ProgramBaseNameAndLists) {
    EXPECT_EQ(ProgramBaseName(u"KV_Start__Ribbon"), u"KV_Start");
    EXPECT_EQ(ProgramBaseName(u"Tenderix-Ribbon"), u"Tenderix");
    EXPECT_EQ(ProgramBaseName(u"adrbridge"), u"adrbridge");
    const Text list = Text(u"a") + u'\0' + u"b" + u'\0';
    EXPECT_EQ(listCount(list), 2);
    EXPECT_EQ(listCount(u""), 0);
    EXPECT_EQ(listEntry(list, 2), u"b");
    EXPECT_EQ(listEntry(list, 3), u"");
    EXPECT_EQ(shownList(Text(u"a") + u'\0' + u"b"), u"a ; b");
}

TEST(ShellPaths, TempDirectoryFromTempThenTmpThenTheHost) {
    test::TestPlatform tp;
    tp.setEnv("TEMP", "C:\\Temp");
    tp.setEnv("TMP", "/var/tmp");
    EXPECT_EQ(TempDirectory(tp.state()), u"C:\\Temp\\");
    tp.unsetEnv("TEMP");
    EXPECT_EQ(TempDirectory(tp.state()), u"/var/tmp/");
    tp.unsetEnv("TMP");
    EXPECT_FALSE(TempDirectory(tp.state()).empty());
}

}  // namespace
}  // namespace adr
