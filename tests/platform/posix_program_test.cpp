#include "platform/posix_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/error_of.h"
#include "support/temp_dir.h"

namespace adr {
namespace {

TEST(PosixProgram, FindsProgramsOnTheEnvironmentsPath) {
    MapEnvironment env(std::map<std::string, std::string>{{"PATH", "/nirgends:/bin:/usr/bin"}});
    const auto sh = findProgram("sh", env);
    ASSERT_TRUE(sh);
    EXPECT_EQ(sh->substr(sh->size() - 3), "/sh");
    EXPECT_FALSE(findProgram("gibt-es-nicht-adrbridge", env));
    EXPECT_EQ(findProgram("/bin/sh", env), std::optional<std::string>("/bin/sh"));
    EXPECT_FALSE(findProgram("", env));
}

TEST(PosixProgram, TheEnvironmentTakesTheNamedVariablesFromTheSettings) {
    ::setenv("ADRBRIDGE_TEST_KEPT", "1", 1);
    ::setenv("ADRBRIDGE_TEST_DROPPED", "2", 1);
    MapEnvironment env(std::map<std::string, std::string>{{"ADRBRIDGE_TEST_SET", "3"}});
    const auto e = programEnvironment(env, {"ADRBRIDGE_TEST_DROPPED", "ADRBRIDGE_TEST_SET"});
    auto has = [&](const std::string& entry) {
        return std::find(e.begin(), e.end(), entry) != e.end();
    };
    EXPECT_TRUE(has("ADRBRIDGE_TEST_KEPT=1"));
    EXPECT_FALSE(has("ADRBRIDGE_TEST_DROPPED=2"));
    EXPECT_TRUE(has("ADRBRIDGE_TEST_SET=3"));
}

TEST(PosixProgram, RunsWithInputAndLeavesNoDescriptorOfOursOpen) {
    test::TempDir d;
    // A descriptor without close-on-exec, as a lock file might be.
    const int leaked = ::open((d / "offen").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(leaked, 3);
    const std::string script = "cat > '" + (d / "in").string() + "'; ls /proc/$$/fd > '" +
                               (d / "fds").string() + "'; exit 3";
    const int status = runProgram({"/bin/sh", "-c", script}, {"PATH=/bin:/usr/bin"},
                                  "Zeile 1\r\nZeile 2", std::chrono::seconds(10));
    ::close(leaked);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(d.read("in"), "Zeile 1\r\nZeile 2");
    // stdin, stdout, stderr and the listing's own.
    std::string fds = d.read("fds");
    EXPECT_EQ(fds.find(std::to_string(leaked) + "\n"), std::string::npos) << fds;
}

TEST(PosixProgram, AProgramThatDoesNotEndIsStopped) {
    EXPECT_EQ(test::errorOf([] {
                  runProgram({"/bin/sleep", "60"}, {}, "", std::chrono::milliseconds(200));
              }),
              err::kPermissionDenied);
}

TEST(PosixProgram, AProgramThatReadsNothingStillGetsItsTurn) {
    // 1 MB of input that nobody reads: the writing gives up when the program ends.
    EXPECT_EQ(runProgram({"/bin/true"}, {}, std::string(1 << 20, 'x'), std::chrono::seconds(10)),
              0);
}

TEST(PosixProgram, MissingProgramsAreError53) {
    EXPECT_EQ(
        test::errorOf([] { runProgram({"/nirgends/prog"}, {}, "", std::chrono::seconds(1)); }),
        err::kFileNotFound);
    EXPECT_EQ(test::errorOf([] { startDetached({"/nirgends/prog"}, {}); }), err::kFileNotFound);
}

}  // namespace
}  // namespace adr
