// adrbridge copy, shell-op, delete and trash, run as the built program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_command.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using adr::test::Outcome;
using adr::test::quoted;

class CliFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(std::string(ADRBRIDGE_BINARY_DIR) + "/adrbridge"))
            << "build the adrbridge program first";
        for (const char* f : {"c", "k", "w", "data", "temp"}) fs::create_directories(d / f);
    }
    Outcome adrbridge(const std::vector<std::string>& args) {
        const std::string p = d.path().string();
        std::string cmd = "env ADRBRIDGE_UI=none HOME=" + quoted(p) +
                          " ADRBRIDGE_WINDOWS_DIR=" + quoted(p + "/w") +
                          " ADRBRIDGE_DRIVES=" + quoted("C=" + p + "/c;K=" + p + "/k") +
                          " XDG_DATA_HOME=" + quoted(p + "/data") + " TEMP=" + quoted(p + "/temp") +
                          " ADRBRIDGE_UI_LOG=" + quoted(p + "/ui.log") +
                          " ADRBRIDGE_PROGRESS_LOG=" + quoted(p + "/progress.log") + " " +
                          quoted(std::string(ADRBRIDGE_BINARY_DIR) + "/adrbridge");
        for (const auto& a : args) cmd += " " + quoted(a);
        return adr::test::runCommand(cmd, d.path());
    }
    adr::test::TempDir d;
};

TEST_F(CliFilesTest, CopyPrintsLErrorAndEndsWithZeroWhateverItAnswered) {
    d.write("c/a.txt", "A");
    EXPECT_EQ(adrbridge({"copy", "C:\\a.txt", "C:\\b.txt"}).out, "0\n");
    EXPECT_EQ(d.read("c/b.txt"), "A");
    const Outcome refused =
        adrbridge({"copy", "C:\\a.txt", "C:\\b.txt", "--check-target", "--no-message"});
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.out, "-99\n");
    const Outcome missing = adrbridge({"copy", "C:\\fehlt.txt", "C:\\x.txt"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, "2\n");
    // The report went to the box log (no one to ask: cancelled).
    EXPECT_NE(d.read("ui.log").find("Kopieren Dateien"), std::string::npos);
    EXPECT_EQ(adrbridge({"copy", "", "C:\\x.txt"}).out, "53\n");
    EXPECT_NE(d.read("ui.log").find("{\"beep\":[440,200]}"), std::string::npos);
    // The block copy with progress: the meter's calls in the progress log.
    d.write("c/gross.bin", std::string(12000, 'g'));
    EXPECT_EQ(adrbridge({"copy", "C:\\gross.bin", "C:\\g.bin", "--progress", "--block"}).out,
              "0\n");
    const std::string log = d.read("progress.log");
    EXPECT_NE(log.find("{\"call\":\"AllgmeterUpdate\",\"args\":[43]}"), std::string::npos) << log;
    EXPECT_EQ(adrbridge({"copy", "C:\\a.txt"}).status, 2);
    EXPECT_EQ(adrbridge({"copy", "C:\\a.txt", "C:\\y.txt", "--bogus"}).status, 2);
}

TEST_F(CliFilesTest, ShellOpPrintsItsAnswerAndTheTargetList) {
    d.write("c/a.txt", "A");
    d.write("c/b.txt", "B");
    fs::create_directories(d / "c/Ziel");
    Outcome r = adrbridge({"shell-op", "copy", "--from", "C:\\a.txt", "--from", "C:\\b.txt", "--to",
                           "C:\\Ziel", "--silent"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "True\nC:\\Ziel\\\n");
    EXPECT_EQ(d.read("c/Ziel/b.txt"), "B");
    r = adrbridge({"shell-op", "copy", "--from", "C:\\a.txt", "--from", "C:\\b.txt", "--to",
                   "C:\\1.txt", "--to", "C:\\2.txt", "--silent"});
    EXPECT_EQ(r.out, "True\nC:\\1.txt ; C:\\2.txt\n");
    r = adrbridge(
        {"shell-op", "rename", "--from", "C:\\1.txt", "--to", "C:\\eins.txt", "--no-errors"});
    EXPECT_EQ(r.out, "True\nC:\\eins.txt\n");
    r = adrbridge({"shell-op", "delete", "--from", "C:\\eins.txt", "--undo", "--silent"});
    EXPECT_EQ(r.out, "True\n\n");
    EXPECT_FALSE(fs::exists(d / "c/eins.txt"));
    EXPECT_TRUE(fs::exists(d / "data/Trash/files/eins.txt"));
    r = adrbridge(
        {"shell-op", "move", "--from", "C:\\fehlt.txt", "--to", "C:\\x.txt", "--no-errors"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "False\nC:\\x.txt\n");
    EXPECT_EQ(adrbridge({"shell-op", "kopieren", "--from", "C:\\a.txt"}).status, 2);
    EXPECT_EQ(adrbridge({"shell-op", "copy"}).status, 2);
}

TEST_F(CliFilesTest, DeleteAndTrash) {
    d.write("c/ALT.MDB", "x");
    d.write("c/ALT.LDB", "x");
    Outcome r = adrbridge({"delete", "C:\\ALT.MDB", "--database"});
    EXPECT_EQ(r.out, "True\n");
    EXPECT_FALSE(fs::exists(d / "c/ALT.LDB"));
    EXPECT_EQ(adrbridge({"delete", "C:\\"}).out, "False\n");
    d.write("k/netz.txt", "N");
    r = adrbridge({"trash", "K:\\netz.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "True\n");
    EXPECT_FALSE(fs::exists(d / "k/netz.txt"));
    int trashed = 0;
    for (const auto& e : fs::directory_iterator(d / "data/Trash/files"))
        trashed += e.path().filename().string().rfind("netz", 0) == 0;
    EXPECT_EQ(trashed, 2);  // the local copy and the file itself
    EXPECT_EQ(adrbridge({"trash", "K:\\fehlt.txt", "--no-errors"}).out, "False\n");
    EXPECT_EQ(adrbridge({"trash"}).status, 2);
}

}  // namespace
