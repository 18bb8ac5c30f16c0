#include "platform/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <iterator>
#include <thread>

#include "support/error_of.h"
#include "support/temp_dir.h"
#include "text/convert.h"

namespace adr {
namespace {

using test::errorOf;

class FileSystemTest : public ::testing::Test {
  protected:
    FileSystemTest() : fs(env) {
        env.set("ADRBRIDGE_DRIVES", "C=" + (d / "c").string());
        std::filesystem::create_directories(d / "c");
    }
    test::TempDir d;
    MapEnvironment env;
    PosixFileSystem fs;
};

// How many entries a folder holds.
int entries(const std::filesystem::path& folder) {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

TEST_F(FileSystemTest, LengthAndAttributes) {
    d.write("c/Daten/a.txt", "12345");
    d.write("c/Daten/.versteckt", "");
    EXPECT_EQ(fs.fileLength(u"C:\\Daten\\A.TXT"), 5);
    EXPECT_EQ(fs.attributes(u"C:\\Daten\\a.txt"), attr::kArchive);
    EXPECT_EQ(fs.attributes(u"C:\\Daten"), attr::kDirectory);
    EXPECT_EQ(fs.attributes(u"C:\\Daten\\.versteckt"), attr::kArchive | attr::kHidden);
    ::chmod((d / "c/Daten/a.txt").c_str(), 0444);
    EXPECT_EQ(fs.attributes(u"C:\\Daten\\a.txt"), attr::kArchive | attr::kReadOnly);
}

TEST_F(FileSystemTest, MissingFilesAndFoldersGiveTheirNumbers) {
    EXPECT_EQ(errorOf([&] { fs.fileLength(u"C:\\fehlt.txt"); }), err::kFileNotFound);
    EXPECT_EQ(errorOf([&] { fs.attributes(u"C:\\kein\\ordner\\x"); }), err::kPathNotFound);
    EXPECT_EQ(errorOf([&] { fs.readFile(u"C:\\fehlt.txt"); }), err::kFileNotFound);
    EXPECT_EQ(errorOf([&] { fs.removeFile(u"C:\\fehlt.txt"); }), err::kFileNotFound);
    EXPECT_EQ(errorOf([&] { fs.writeFileAtomic(u"C:\\kein\\x.txt", "x"); }), err::kPathNotFound);
}

TEST_F(FileSystemTest, ListMatchesPatternsAndMask) {
    for (const char* n :
         {"c/D/Adressen.KV3DB", "c/D/b.kv3db", "c/D/c.txt", "c/D/.h.kv3db", "c/D/Unter.kv3db/x"})
        d.write(n, "");
    const auto names = [](std::vector<Text> v) {
        std::vector<std::string> out;
        for (auto& t : v) out.push_back(toUtf8(t));
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(fs.list(u"C:\\D\\*.KV3DB")), (V{"Adressen.KV3DB", "b.kv3db"}));
    EXPECT_EQ(names(fs.list(u"C:\\D\\*.kv3db", attr::kDirectory | attr::kHidden)),
              (V{".h.kv3db", "Adressen.KV3DB", "b.kv3db", "Unter.kv3db"}));
    EXPECT_EQ(names(fs.list(u"C:\\D\\?.txt")), (V{"c.txt"}));
    EXPECT_EQ(names(fs.list(u"C:\\D\\*.*")), (V{"Adressen.KV3DB", "b.kv3db", "c.txt"}));
    EXPECT_EQ(names(fs.list(u"C:\\D\\ADRESSEN.KV3DB")), (V{"Adressen.KV3DB"}));
    EXPECT_TRUE(fs.list(u"C:\\fehlt\\*.*").empty());
}

TEST(MatchesPattern, Table) {
    struct Case {
        const char16_t* name;
        const char16_t* pattern;
        bool match;
    } cases[] = {
        {u"a.txt", u"*", true},
        {u"a.txt", u"*.TXT", true},
        {u"a.txt", u"a.t?t", true},
        {u"a.txt", u"?.txt", true},
        {u"ab.txt", u"?.txt", false},
        {u"abc", u"*.*", true},
        {u"ÄRGER.txt", u"ärger*", true},
        {u"a.txt.bak", u"*.txt", false},
        {u"", u"*", true},
        {u"aaa", u"*a*a*a*", true},
        {u"aa", u"*a*a*a*", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesPattern(c.name, c.pattern), c.match)
            << toUtf8(c.name) << " " << toUtf8(c.pattern);
}

TEST_F(FileSystemTest, AtomicWriteReplacesWholeAndKeepsMode) {
    const auto p = d.write("c/x.ini", "alt");
    ::chmod(p.c_str(), 0600);
    fs.writeFileAtomic(u"C:\\X.INI", "neu");
    EXPECT_EQ(d.read("c/x.ini"), "neu");
    struct stat st {};
    ::stat(p.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file stays behind.
    EXPECT_EQ(entries(d / "c"), 1);
}

TEST_F(FileSystemTest, FailedAtomicWriteLeavesOldFile) {
    // In one call, or in two steps through a scratch file.
    const std::function<void(const std::string&)> ways[] = {
        [&](const std::string& bytes) { fs.writeFileAtomic(u"C:\\x.ini", bytes); },
        [&](const std::string& bytes) {
            fs.writeReplacement(u"C:\\x.ini", u"C:\\.x.ini.tmp", bytes);
            fs.replaceFile(u"C:\\x.ini", u"C:\\.x.ini.tmp");
        },
    };
    for (size_t way = 0; way < std::size(ways); ++way) {
        d.write("c/x.ini", "alt");
        // A file-size limit makes the write fail half-way, as a full disk would, even for root.
        // The child process keeps the limit away from the test runner.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit lim = {4, 4};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            _exit(errorOf([&] { ways[way](std::string(100, 'n')); }) == 0 ? 1 : 0);
        }
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the write did not fail, way " << way;
        EXPECT_EQ(d.read("c/x.ini"), "alt") << way;
        EXPECT_EQ(entries(d / "c"), 1) << way;
    }
}

TEST_F(FileSystemTest, ReplacementRemovesWhateverLayAtTheScratchName) {
    const auto victim = d.write("fremd.txt", "fremd");
    const auto scratch = d / "c/.x.ini.tmp";
    const std::function<void()> plant[] = {
        [] {},
        [&] { d.write("c/.x.ini.tmp", "halb"); },
        [&] { std::filesystem::create_symlink(victim, scratch); },
        [&] { std::filesystem::create_hard_link(victim, scratch); },
    };
    for (size_t what = 0; what < std::size(plant); ++what) {
        const auto p = d.write("c/x.ini", "alt");
        ::chmod(p.c_str(), 0640);
        plant[what]();
        fs.writeReplacement(u"C:\\x.ini", u"C:\\.x.ini.tmp", "neu");
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(scratch)));
        EXPECT_EQ(d.read("c/.x.ini.tmp"), "neu") << what;
        EXPECT_EQ(d.read("c/x.ini"), "alt") << what;
        fs.replaceFile(u"C:\\x.ini", u"C:\\.x.ini.tmp");
        EXPECT_EQ(d.read("c/x.ini"), "neu") << what;
        struct stat st {};
        ::stat(p.c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << what;
        EXPECT_EQ(entries(d / "c"), 1) << what;
        EXPECT_EQ(d.read("fremd.txt"), "fremd") << what;
    }
}

TEST_F(FileSystemTest, ReadOnlyFileIsNeverReplaced) {
    // Root may write any file, but not one without a write bit: Windows' read-only attribute.
    const auto p = d.write("c/x.ini", "alt");
    ::chmod(p.c_str(), 0444);
    EXPECT_EQ(errorOf([&] { fs.writeFileAtomic(u"C:\\x.ini", "neu"); }), err::kPermissionDenied);
    EXPECT_EQ(errorOf([&] { fs.writeReplacement(u"C:\\x.ini", u"C:\\.x.ini.tmp", "neu"); }),
              err::kPermissionDenied);
    EXPECT_EQ(d.read("c/x.ini"), "alt");
    EXPECT_EQ(entries(d / "c"), 1);
    // Made read-only after the scratch file was written: the scratch file goes.
    ::chmod(p.c_str(), 0644);
    fs.writeReplacement(u"C:\\x.ini", u"C:\\.x.ini.tmp", "neu");
    ::chmod(p.c_str(), 0444);
    EXPECT_EQ(errorOf([&] { fs.replaceFile(u"C:\\x.ini", u"C:\\.x.ini.tmp"); }),
              err::kPermissionDenied);
    EXPECT_EQ(d.read("c/x.ini"), "alt");
    EXPECT_EQ(entries(d / "c"), 1);
}

TEST_F(FileSystemTest, AppendAndTruncate) {
    fs.appendFile(u"C:\\log.txt", "a\r\n");
    fs.appendFile(u"C:\\log.txt", "b\r\n");
    EXPECT_EQ(d.read("c/log.txt"), "a\r\nb\r\n");
    fs.appendFile(u"C:\\log.txt", "c\r\n", true);
    EXPECT_EQ(d.read("c/log.txt"), "c\r\n");
}

TEST_F(FileSystemTest, CopyRenameRemoveCreate) {
    d.write("c/a.txt", "inhalt");
    fs.copyFile(u"C:\\a.txt", u"C:\\b.txt", false);
    EXPECT_EQ(d.read("c/b.txt"), "inhalt");
    EXPECT_EQ(std::filesystem::last_write_time(d / "c/a.txt"),
              std::filesystem::last_write_time(d / "c/b.txt"));
    EXPECT_EQ(errorOf([&] { fs.copyFile(u"C:\\a.txt", u"C:\\b.txt", false); }),
              err::kFileAlreadyExists);
    d.write("c/a.txt", "neu");
    fs.copyFile(u"C:\\a.txt", u"C:\\B.TXT", true);
    EXPECT_EQ(d.read("c/b.txt"), "neu");
    EXPECT_EQ(errorOf([&] { fs.rename(u"C:\\a.txt", u"C:\\b.txt"); }), err::kFileAlreadyExists);
    fs.rename(u"C:\\a.txt", u"C:\\c.txt");
    EXPECT_TRUE(std::filesystem::exists(d / "c/c.txt"));
    fs.removeFile(u"C:\\c.txt");
    EXPECT_FALSE(std::filesystem::exists(d / "c/c.txt"));
    fs.createDirectory(u"C:\\Neu");
    EXPECT_TRUE(std::filesystem::is_directory(d / "c/Neu"));
    EXPECT_EQ(errorOf([&] { fs.createDirectory(u"C:\\Neu"); }), err::kPathFileAccess);
    EXPECT_EQ(errorOf([&] { fs.removeFile(u"C:\\Neu"); }), err::kPathFileAccess);
}

TEST_F(FileSystemTest, DriveTypeOfLocalAndUncPaths) {
    EXPECT_EQ(fs.driveType(u"C:"), DriveType::Fixed);
    EXPECT_EQ(fs.driveType(u"C:\\"), DriveType::Fixed);
    EXPECT_EQ(fs.driveType(u"\\\\server\\share"), DriveType::Remote);
    EXPECT_EQ(fs.driveType(u"Da"), DriveType::NoRoot);
    EXPECT_EQ(fs.driveType(u""), DriveType::NoRoot);
    env.set("ADRBRIDGE_DRIVES", "Q=" + (d / "fehlt").string());
    EXPECT_EQ(fs.driveType(u"Q:"), DriveType::NoRoot);
}

// Every lock counts by itself, in one process as between processes.
TEST_F(FileSystemTest, LocksExcludeEachOtherByMode) {
    using M = LockMode;
    const struct {
        std::vector<M> held;
        M asked;
        int32_t answer;
    } cases[] = {
        {{}, M::Shared, 0},
        {{}, M::Exclusive, 0},
        {{M::Shared}, M::Shared, 0},
        {{M::Shared, M::Shared}, M::Shared, 0},
        {{M::Shared}, M::Exclusive, err::kOpenByOthers},
        {{M::Shared, M::Shared}, M::Exclusive, err::kOpenByOthers},
        {{M::Exclusive}, M::Shared, err::kLockedByOther},
        {{M::Exclusive}, M::Exclusive, err::kLockedByOther},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<FileLock>> held;
        for (const M m : c.held) held.push_back(fs.lockFile(u"C:\\db.kv3db-lock", m));
        EXPECT_EQ(errorOf([&] { fs.lockFile(u"C:\\DB.kv3db-lock", c.asked); }), c.answer)
            << c.held.size() << " held, exclusive asked: " << (c.asked == M::Exclusive);
        held.clear();
        // Once let go, nothing is in the way.
        EXPECT_EQ(errorOf([&] { fs.lockFile(u"C:\\db.kv3db-lock", M::Exclusive); }), 0);
    }
    // One file, whatever the letter case it was named in.
    EXPECT_EQ(entries(d / "c"), 1);
}

TEST_F(FileSystemTest, AnotherProcessesExclusiveLockKeepsUsOut) {
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto lock = fs.lockFile(u"C:\\x-lock", LockMode::Exclusive);
        char c = 'o';
        (void)!::write(toParent[1], &c, 1);
        (void)!::read(toChild[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    EXPECT_EQ(errorOf([&] { fs.lockFile(u"C:\\x-lock", LockMode::Shared); }), err::kLockedByOther);
    (void)!::write(toChild[1], &c, 1);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(errorOf([&] { fs.lockFile(u"C:\\x-lock", LockMode::Shared); }), 0);
    for (const int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);
}

TEST_F(FileSystemTest, AWaitingLockIsHadOnceTheHolderLetsGo) {
    auto holder = fs.lockFile(u"C:\\x-lock", LockMode::Exclusive);
    std::atomic<bool> letGo = false;
    bool waited = false;
    std::thread waiter([&] {
        auto mine = fs.lockFile(u"C:\\x-lock", LockMode::Exclusive, LockWait::UntilFree);
        waited = letGo.load();
    });
    letGo = true;
    holder.reset();
    waiter.join();
    EXPECT_TRUE(waited);
}

TEST_F(FileSystemTest, TheLastLockOutRemovesTheFileWhenAsked) {
    const auto file = d / "c/x-lock";
    auto a = fs.lockFile(u"C:\\x-lock", LockMode::Shared);
    auto b = fs.lockFile(u"C:\\x-lock", LockMode::Shared);
    a->releaseAndRemoveIfLast();
    EXPECT_TRUE(std::filesystem::exists(file));
    // Let go: another may have it at once.
    EXPECT_EQ(errorOf([&] { fs.lockFile(u"C:\\x-lock", LockMode::Exclusive); }),
              err::kOpenByOthers);
    b->releaseAndRemoveIfLast();
    EXPECT_FALSE(std::filesystem::exists(file));
    b->releaseAndRemoveIfLast();  // twice does no harm
    // A lock that just ends leaves the file.
    fs.lockFile(u"C:\\x-lock", LockMode::Exclusive).reset();
    EXPECT_TRUE(std::filesystem::exists(file));
}

// A lock file another user made, which this one may only read, is locked all the same.
TEST_F(FileSystemTest, AFileThisUserMayOnlyReadIsLockedAllTheSame) {
    const auto file = d.write("c/x-lock", "");
    ::chmod(file.c_str(), 0444);
    for (auto p = file.parent_path(); p != d.path().parent_path(); p = p.parent_path())
        ::chmod(p.c_str(), 0755);
    // Exit 0: the exclusive lock was refused because this process holds a shared one.
    const auto exclusiveInChild = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Root opens any file for writing: become somebody who cannot.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(9);
            if (::access(file.c_str(), W_OK) == 0) _exit(8);
            _exit(errorOf([&] { fs.lockFile(u"C:\\x-lock", LockMode::Exclusive); }) ==
                          err::kOpenByOthers
                      ? 0
                      : 1);
        }
        int status = -1;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    };
    auto shared = fs.lockFile(u"C:\\x-lock", LockMode::Shared);
    EXPECT_EQ(exclusiveInChild(), 0);
}

TEST_F(FileSystemTest, ALockFileIsOnlyARegularFileAndLinksAreNeverFollowed) {
    const auto victim = d.write("fremd.txt", "fremd");
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> plant;
        int32_t answer;
    } cases[] = {
        {"a link to a file", [&](auto& p) { std::filesystem::create_symlink(victim, p); },
         err::kPathFileAccess},
        {"a link to nowhere", [&](auto& p) { std::filesystem::create_symlink(d / "c/neu.txt", p); },
         err::kPathFileAccess},
        {"a folder", [](auto& p) { std::filesystem::create_directory(p); }, err::kPathFileAccess},
        {"a FIFO", [](auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, err::kPathFileAccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = d / "c/x-lock";
        std::filesystem::remove_all(p);
        c.plant(p);
        EXPECT_EQ(errorOf([&] { fs.lockFile(u"C:\\x-lock", LockMode::Exclusive); }), c.answer);
        EXPECT_EQ(d.read("fremd.txt"), "fremd");
        EXPECT_FALSE(std::filesystem::exists(d / "c/neu.txt"));
    }
    EXPECT_EQ(errorOf([&] { fs.lockFile(u"C:\\kein\\x-lock", LockMode::Shared); }),
              err::kPathNotFound);
}

}  // namespace
}  // namespace adr
