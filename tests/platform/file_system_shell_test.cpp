// The shell's file operation on real files: lists, wildcards, folders,
// questions, the progress window and its cancel, the trash, and the return
// codes of bad requests.

#include "platform/file_system_shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/posix_file_system.h"
#include "support/faulty_disk.h"
#include "support/private_trash.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "text/convert.h"
#include "text/error.h"

namespace adr {
namespace {

namespace fs = std::filesystem;

class ShellTest : public ::testing::Test {
  protected:
    ShellTest() : posix(env), disk(posix), shell(disk, ui) {
        env.set("ADRBRIDGE_DRIVES", "C=" + (d / "c").string() + ";K=" + (d / "k").string());
        fs::create_directories(d / "c");
        fs::create_directories(d / "k");
    }

    // Runs one operation with lists written with "|" for NUL.
    int32_t run(uint32_t func, const std::string& from, const std::string& to, uint16_t flags) {
        request = ShellFileRequest{};
        request.wFunc = func;
        request.pFrom = nulled(from) + Text(2, u'\0');
        request.pTo = nulled(to) + Text(2, u'\0');
        request.fFlags = flags;
        return shell.fileOperation(request);
    }
    static Text nulled(const std::string& s) {
        Text t = fromUtf8(s);
        for (char16_t& c : t)
            if (c == u'|') c = u'\0';
        return t;
    }
    bool has(const std::string& rel) const { return fs::exists(d / rel); }

    static constexpr uint16_t kQuiet = fof::kNoConfirmation | fof::kNoErrorUi | fof::kSilent;

    test::TempDir d;
    MapEnvironment env;
    PosixFileSystem posix;
    test::FaultyDisk disk;  // fills up through the file-system seam
    test::ScriptedUi ui;
    FileSystemShell shell;
    ShellFileRequest request;
};

TEST_F(ShellTest, CopiesFilesIntoAFolderMadeWhenMissing) {
    d.write("c/a.txt", "A");
    d.write("c/b.txt", "B");
    // Several sources and one target: the target is a folder.
    EXPECT_EQ(run(fo::kCopy, "C:\\a.txt|C:\\b.txt", "C:\\Neu\\Tief", kQuiet), 0);
    EXPECT_EQ(d.read("c/Neu/Tief/a.txt"), "A");
    EXPECT_EQ(d.read("c/Neu/Tief/b.txt"), "B");
    // One source to a name that is no folder: the copy gets that name.
    EXPECT_EQ(run(fo::kCopy, "C:\\a.txt", "C:\\x.txt", kQuiet), 0);
    EXPECT_EQ(d.read("c/x.txt"), "A");
    // Into an existing folder given without a trailing backslash.
    EXPECT_EQ(run(fo::kCopy, "C:\\b.txt", "C:\\Neu", kQuiet), 0);
    EXPECT_EQ(d.read("c/Neu/b.txt"), "B");
    EXPECT_FALSE(request.fAnyOperationsAborted);
    EXPECT_EQ(d.read("c/a.txt"), "A");  // the sources stay
}

TEST_F(ShellTest, WildcardsAndPairsOfTargets) {
    d.write("c/Quelle/eins.kv3", "1");
    d.write("c/Quelle/zwei.kv3", "2");
    d.write("c/Quelle/drei.txt", "3");
    EXPECT_EQ(run(fo::kCopy, "C:\\Quelle\\*.KV3", "K:\\Ziel", kQuiet), 0);
    EXPECT_TRUE(has("k/Ziel/eins.kv3"));
    EXPECT_TRUE(has("k/Ziel/zwei.kv3"));
    EXPECT_FALSE(has("k/Ziel/drei.txt"));
    // Multiple destinations: each source to its own target name.
    EXPECT_EQ(run(fo::kCopy, "C:\\Quelle\\eins.kv3|C:\\Quelle\\drei.txt", "K:\\1.bak|K:\\3.bak",
                  kQuiet | fof::kMultiDestFiles),
              0);
    EXPECT_EQ(d.read("k/1.bak"), "1");
    EXPECT_EQ(d.read("k/3.bak"), "3");
}

TEST_F(ShellTest, FoldersAreCopiedMovedAndRenamedWhole) {
    d.write("c/Projekt/a.txt", "A");
    d.write("c/Projekt/Unter/b.txt", "B");
    EXPECT_EQ(run(fo::kCopy, "C:\\Projekt", "C:\\Kopie", kQuiet), 0);
    EXPECT_EQ(d.read("c/Kopie/Unter/b.txt"), "B");
    EXPECT_EQ(run(fo::kMove, "C:\\Kopie", "K:\\Verschoben", kQuiet), 0);
    EXPECT_FALSE(has("c/Kopie"));
    EXPECT_EQ(d.read("k/Verschoben/a.txt"), "A");
    EXPECT_EQ(run(fo::kRename, "K:\\Verschoben", "K:\\Umbenannt", kQuiet), 0);
    EXPECT_EQ(d.read("k/Umbenannt/Unter/b.txt"), "B");
    // A rename with a bare name stays in its folder.
    EXPECT_EQ(run(fo::kRename, "K:\\Umbenannt\\a.txt", "c.txt", kQuiet), 0);
    EXPECT_TRUE(has("k/Umbenannt/c.txt"));
}

// A move onto an existing file replaces it only after the question, and the
// answer No leaves both as they were and tells the caller.
TEST_F(ShellTest, QuestionsAskedUnlessNoConfirmation) {
    d.write("c/a.txt", "neu");
    d.write("c/Ziel/a.txt", "alt");
    ui.answer(mb::kNo);
    EXPECT_EQ(run(fo::kMove, "C:\\a.txt", "C:\\Ziel", fof::kSilent), 0);
    EXPECT_TRUE(request.fAnyOperationsAborted);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find(u"ist bereits vorhanden"), Text::npos);
    EXPECT_EQ(ui.shown()[0].style, mb::kYesNo + mb::kQuestion);
    EXPECT_EQ(d.read("c/Ziel/a.txt"), "alt");
    EXPECT_TRUE(has("c/a.txt"));
    ui.answer(mb::kYes);
    EXPECT_EQ(run(fo::kMove, "C:\\a.txt", "C:\\Ziel", fof::kSilent), 0);
    EXPECT_FALSE(request.fAnyOperationsAborted);
    EXPECT_EQ(d.read("c/Ziel/a.txt"), "neu");
    EXPECT_FALSE(has("c/a.txt"));
    // A missing folder is asked for unless kNoConfirmMkdir.
    ui.clear();
    d.write("c/b.txt", "B");
    ui.answer(mb::kNo);
    EXPECT_EQ(run(fo::kCopy, "C:\\b.txt|C:\\Ziel\\a.txt", "C:\\Fehlt", fof::kSilent), 0);
    EXPECT_TRUE(request.fAnyOperationsAborted);
    EXPECT_FALSE(has("c/Fehlt"));
    EXPECT_NE(ui.shown().at(0).text.find(u"nicht vorhanden"), Text::npos);
}

TEST_F(ShellTest, ProgressWindowUnlessSilentAndItsCancelStops) {
    ui.setVisible(true);
    for (int i = 0; i < 5; ++i)
        d.write("c/Viele/f" + std::to_string(i) + ".txt", std::string(1000, 'x'));
    EXPECT_EQ(run(fo::kCopy, "C:\\Viele\\*", "C:\\Ziel", fof::kNoConfirmation), 0);
    ASSERT_EQ(ui.progress().size(), 1u);
    EXPECT_EQ(ui.progress()[0]->title, u"Kopieren...");
    EXPECT_EQ(ui.progress()[0]->percents.back(), 100);
    EXPECT_TRUE(ui.progress()[0]->closed);
    EXPECT_EQ(run(fo::kCopy, "C:\\Viele\\*", "C:\\Still", kQuiet), 0);
    EXPECT_EQ(ui.progress().size(), 1u);  // silent: no window

    // The user cancels at the window's first update: nothing more is copied,
    // and no file is left half-way.
    ui.cancelProgressAt(1);
    EXPECT_EQ(run(fo::kCopy, "C:\\Viele\\*", "C:\\Abbruch", fof::kNoConfirmation), 0);
    EXPECT_TRUE(request.fAnyOperationsAborted);
    int copied = 0;
    if (has("c/Abbruch"))
        for (const auto& e : fs::directory_iterator(d / "c/Abbruch")) {
            EXPECT_EQ(fs::file_size(e.path()), 1000u);
            ++copied;
        }
    EXPECT_LT(copied, 5);
}

TEST_F(ShellTest, DeleteWithUndoGoesToTheTrashWithoutItIsGone) {
    test::privateTrash();
    d.write("c/weg1.txt", "1");
    d.write("c/Ordner/weg2.txt", "2");
    d.write("c/hart.txt", "3");
    EXPECT_EQ(run(fo::kDelete, "C:\\weg1.txt|C:\\Ordner", "", kQuiet | fof::kAllowUndo), 0);
    EXPECT_FALSE(has("c/weg1.txt"));
    EXPECT_FALSE(has("c/Ordner"));
    EXPECT_GE(test::trashedCount("weg1.txt"), 1);
    EXPECT_GE(test::trashedCount("Ordner"), 1);
    const int before = test::trashedCount("hart.txt");
    EXPECT_EQ(run(fo::kDelete, "C:\\hart.txt", "", kQuiet), 0);
    EXPECT_FALSE(has("c/hart.txt"));
    EXPECT_EQ(test::trashedCount("hart.txt"), before);
    // The question names the trash; No keeps the file.
    d.write("c/bleibt.txt", "x");
    ui.answer(mb::kNo);
    EXPECT_EQ(run(fo::kDelete, "C:\\bleibt.txt", "", fof::kSilent | fof::kAllowUndo), 0);
    EXPECT_TRUE(request.fAnyOperationsAborted);
    EXPECT_TRUE(has("c/bleibt.txt"));
    EXPECT_NE(ui.shown().back().text.find(u"Papierkorb"), Text::npos);
}

// A link inside a folder that is deleted goes, what it leads to stays.
TEST_F(ShellTest, DeletingAFolderNeverFollowsALink) {
    d.write("c/Wichtig/daten.txt", "x");
    fs::create_directories(d / "c/Weg");
    fs::create_directory_symlink(d / "c/Wichtig", d / "c/Weg/link");
    EXPECT_EQ(run(fo::kDelete, "C:\\Weg", "", kQuiet), 0);
    EXPECT_FALSE(has("c/Weg"));
    EXPECT_EQ(d.read("c/Wichtig/daten.txt"), "x");
}

TEST_F(ShellTest, BadRequestsGetTheirCodesAndChangeNothing) {
    d.write("c/a.txt", "A");
    d.write("c/b.txt", "B");
    d.write("c/Ordner/x.txt", "X");
    fs::create_directory_symlink(d / "c/Ordner", d / "c/Ordner/schleife");
    fs::create_symlink(d / "c/kreis", d / "c/kreis");
    const struct {
        uint32_t func;
        const char* from;
        const char* to;
        uint16_t flags;
        int32_t code;
    } cases[] = {
        {fo::kCopy, "C:\\fehlt.txt", "C:\\z.txt", 0, de::kFileNotFound},
        {fo::kCopy, "C:\\*.nix", "C:\\Ziel", 0, de::kFileNotFound},
        {fo::kCopy, "C:\\a.txt", "C:\\A.TXT", 0, de::kSameFile},
        {fo::kCopy, "C:\\a.txt||C:\\b.txt", "C:\\Ziel", 0, de::kInvalidFiles},
        {fo::kCopy, "|C:\\a.txt", "C:\\Ziel", 0, de::kInvalidFiles},
        {fo::kCopy, "", "C:\\Ziel", 0, de::kInvalidFiles},
        {fo::kCopy, "C:\\a.txt", "", 0, de::kInvalidFiles},
        {fo::kCopy, "C:\\*\\a.txt", "C:\\Ziel", 0, de::kInvalidFiles},
        {fo::kCopy, "C:\\a.txt", "C:\\z*.txt", 0, de::kInvalidFiles},
        {9, "C:\\a.txt", "C:\\z.txt", 0, de::kInvalidFiles},
        {fo::kCopy, "C:\\a.txt", "C:\\1.txt|C:\\2.txt", fof::kMultiDestFiles, de::kManyDest},
        {fo::kCopy, "C:\\a.txt|C:\\b.txt|C:\\Ordner\\x.txt", "C:\\1.txt|C:\\2.txt",
         fof::kMultiDestFiles, de::kManySourcesOneDest},
        {fo::kCopy, "C:\\Ordner", "C:\\Ordner\\Innen", 0, de::kDestSubtree},
        {fo::kCopy, "C:\\Ordner", "C:\\a.txt", 0, de::kFolderDestIsFile},
        {fo::kCopy, "C:\\kreis", "C:\\k.txt", 0, de::kUnknown},
        {fo::kRename, "C:\\a.txt", "C:\\Ordner\\a.txt", 0, de::kDifferentDir},
        {fo::kRename, "C:\\a.txt", "C:\\b.txt", 0, de::kAlreadyExists},
        {fo::kRename, "C:\\a.txt|C:\\b.txt", "C:\\c.txt", 0, de::kManySourcesOneDest},
        {fo::kDelete, "C:\\", "", 0, de::kRootDir},
        {fo::kMove, "C:", "K:\\x", 0, de::kRootDir},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.func, c.from, c.to, static_cast<uint16_t>(c.flags | kQuiet)), c.code)
            << c.func << " " << c.from << " -> " << c.to;
    }
    EXPECT_EQ(d.read("c/a.txt"), "A");
    EXPECT_EQ(d.read("c/b.txt"), "B");
    EXPECT_FALSE(has("c/Ziel"));
    EXPECT_FALSE(has("c/z.txt"));
    EXPECT_FALSE(has("c/Ordner/Innen"));
    EXPECT_EQ(d.read("c/Ordner/x.txt"), "X");
}

// A folder that holds itself through a link is refused, not copied forever.
TEST_F(ShellTest, ALinkLoopEndsTheCopy) {
    d.write("c/Ordner/x.txt", "X");
    fs::create_directory_symlink(d / "c/Ordner", d / "c/Ordner/schleife");
    EXPECT_EQ(run(fo::kCopy, "C:\\Ordner", "K:\\Kopie", kQuiet), de::kUnknown);
}

TEST_F(ShellTest, AFullDiskEndsTheOperationAndTellsTheUser) {
    d.write("c/a.txt", "A");
    d.write("c/b.txt", "B");
    d.write("c/Ziel/b.txt", "alt");
    disk.copiesUntilFull = 1;
    EXPECT_EQ(
        run(fo::kCopy, "C:\\a.txt|C:\\b.txt", "C:\\Ziel", fof::kNoConfirmation | fof::kSilent),
        de::kDiskFull);
    EXPECT_EQ(d.read("c/Ziel/a.txt"), "A");
    EXPECT_EQ(d.read("c/Ziel/b.txt"), "alt");  // the old file is whole
    ASSERT_EQ(ui.shown().size(), 1u);          // the shell's own error box
    EXPECT_EQ(ui.shown()[0].style, mb::kCritical);
    EXPECT_NE(ui.shown()[0].text.find(u"Disk full"), Text::npos);
    // Without error boxes nothing is shown.
    disk.copiesUntilFull = 0;
    EXPECT_EQ(run(fo::kCopy, "C:\\a.txt", "C:\\Ziel2\\a.txt", kQuiet), de::kDiskFull);
    EXPECT_EQ(ui.shown().size(), 1u);
}

}  // namespace
}  // namespace adr
