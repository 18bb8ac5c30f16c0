// The adrbridge configuration commands, run as the operator runs them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        exe = std::filesystem::path(ADRBRIDGE_BINARY_DIR) / "adrbridge";
        ASSERT_TRUE(std::filesystem::exists(exe)) << "build the adrbridge program first";
        std::filesystem::create_directories(d / "windows");
        std::filesystem::create_directories(d / "c");
    }

    Result run(std::vector<std::string> args, const std::string& extraEnv = "") {
        Result r;
        const pid_t pid = start(std::move(args), extraEnv);
        if (pid > 0) {
            int st = 0;
            waitpid(pid, &st, 0);
            r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        r.out = d.read("out");
        r.err = d.read("err");
        return r;
    }

    // Starts the program without waiting for it; 0 when it cannot be started.
    pid_t start(std::vector<std::string> args, const std::string& extraEnv = "") {
        args.insert(args.begin(), exe.string());
        std::vector<std::string> env = {
            "ADRBRIDGE_WINDOWS_DIR=" + (d / "windows").string(),
            "ADRBRIDGE_DRIVES=C=" + (d / "c").string(),
            "ADRBRIDGE_UI=none",
            "ADRBRIDGE_UI_LOG=" + (d / "ui.log").string(),
            "HOME=" + d.path().string(),
            "PATH=/usr/bin:/bin",
        };
        if (!extraEnv.empty()) env.push_back(extraEnv);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const std::string out = (d / "out").string(), err = (d / "err").string();
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&fa);
        return pid;
    }

    // The names in the Windows directory, sorted.
    std::vector<std::string> windowsEntries() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(d / "windows"))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    adr::test::TempDir d;
    std::filesystem::path exe;
};

TEST_F(CliTest, IniGetWritesGivenDefaultBackAndSetChangesOneKey) {
    d.write("windows/Tenderix.INI", "; Kopf\r\n[SYS]\r\nNetz=\r\n");
    Result r = run({"ini", "get", "SYS", "Zugriff_Slow", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1\n");
    r = run({"ini", "get", "SYS", "Netz"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\n");
    r = run({"ini", "set", "SYS", "Ort", "Köln ž"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(d.read("windows/Tenderix.INI"),
              "; Kopf\r\n[SYS]\r\nNetz=\r\nZugriff_Slow=1\r\nOrt=K\xF6ln \x9E\r\n");
    r = run({"ini", "get", "sys", "ORT"});
    EXPECT_EQ(r.out, "Köln ž\n");
}

TEST_F(CliTest, DirAndExe) {
    d.write("windows/Tenderix.INI",
            "[Datei Verzeichnisse]\r\nProgramm=C:\\Programme\r\nADRESSEN=C:\\Daten\r\n");
    EXPECT_EQ(run({"dir", "ADRESSEN"}).out, "C:\\Daten\\\n");
    EXPECT_EQ(run({"dir", "Programm", "--dotnet"}).out, "C:\\Programme\\DotNet\\\n");
    EXPECT_EQ(run({"exe", "AdrCenter.exe"}).out, "C:\\Programme\\DotNet\\AdrCenter.exe\n");
    const Result missing = run({"dir", "LV"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, "\n");
    EXPECT_NE(d.read("ui.log").find("\"title\":\"INSTALLATIONS-FEHLER\""), std::string::npos);
    std::filesystem::remove(d / "ui.log");
    run({"dir", "LV", "--quiet"});
    EXPECT_FALSE(std::filesystem::exists(d / "ui.log"));
}

TEST_F(CliTest, LogWritesOnlyWhenSwitchedOn) {
    d.write("windows/Tenderix.INI", "[Debug]\r\nSaveDebugIN=C:\\kvDebug.txt\r\n");
    EXPECT_EQ(run({"log", "aus"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(d / "c" / "kvDebug.txt"));
    d.write("windows/Tenderix.INI", "[Debug]\r\nDebugON=1\r\nSaveDebugIN=C:\\kvDebug.txt\r\n");
    run({"log", "eins"});
    run({"log", "Größe"});
    EXPECT_EQ(d.read("c/kvDebug.txt"),
              "eins\r\nGr\xF6\xDF"
              "e\r\n");
    run({"log", "neu", "--new-file"});
    EXPECT_EQ(d.read("c/kvDebug.txt"), "neu\r\n");
}

TEST_F(CliTest, BadArgumentsGiveUsageAndStatus2) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"ini"}, {"ini", "get", "SYS"}, {"bogus"}, {"dir", "A", "--laut"}}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_NE(r.err.find("Usage"), std::string::npos);
    }
    EXPECT_EQ(run({"--help"}).status, 0);
}

TEST_F(CliTest, FailedWriteGivesStatus1) {
    const Result r = run({"ini", "set", "SYS", "Netz", "a\nb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error 75"), std::string::npos);
}

TEST_F(CliTest, IniSetKilledWhileWritingLeavesOneScratchFileTheNextRemoves) {
    const std::string head = "; Kopf\r\n[SYS]\r\nNetz=alt\r\n";
    d.write("windows/Tenderix.INI", head);
    for (int i = 0; i < 3; ++i) {
        // A file-size limit below the file's size makes the kernel kill the
        // program half-way through writing, as SIGKILL from outside would.
        const pid_t child = ::fork();
        if (child == 0) {
            const struct rlimit fileSize = {16, 16}, core = {0, 0};
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
            ::setrlimit(RLIMIT_CORE, &core);
            ::signal(SIGXFSZ, SIG_DFL);
            const pid_t pid = start({"ini", "set", "SYS", "K" + std::to_string(i), "1"});
            int st = 0;
            ::waitpid(pid, &st, 0);
            _exit(pid > 0 && WIFSIGNALED(st) && WTERMSIG(st) == SIGXFSZ ? 0 : 1);
        }
        int st = -1;
        ::waitpid(child, &st, 0);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "not killed in the write";
        EXPECT_EQ(
            windowsEntries(),
            (std::vector<std::string>{".Tenderix.INI.lock", ".Tenderix.INI.tmp", "Tenderix.INI"}));
        EXPECT_EQ(d.read("windows/Tenderix.INI"), head);
    }
    EXPECT_EQ(run({"ini", "set", "SYS", "Danach", "2"}).status, 0);
    EXPECT_EQ(windowsEntries(), (std::vector<std::string>{".Tenderix.INI.lock", "Tenderix.INI"}));
    EXPECT_EQ(d.read("windows/Tenderix.INI"), head + "Danach=2\r\n");
}

TEST_F(CliTest, ReadOnlyIniIsNotWritten) {
    const auto ini = d.write("windows/Tenderix.INI", "; Kopf\r\n[SYS]\r\nNetz=alt\r\n");
    std::filesystem::permissions(ini, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
    const Result r = run({"ini", "set", "SYS", "Netz", "neu"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("error 75: ", 0), 0u) << r.err;
    EXPECT_EQ(d.read("windows/Tenderix.INI"), "; Kopf\r\n[SYS]\r\nNetz=alt\r\n");
    EXPECT_FALSE(std::filesystem::exists(d / "windows" / ".Tenderix.INI.tmp"));
}

}  // namespace
