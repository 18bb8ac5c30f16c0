#include "platform/posix_platform.h"

#include <gtest/gtest.h>

namespace adr {
namespace {

TEST(PosixPlatform, CurrentExecutablePathIsThisProgram) {
    const auto p = currentExecutablePath();
    EXPECT_TRUE(p.is_absolute()) << p;
    EXPECT_EQ(p.filename(), "test_platform");
    EXPECT_TRUE(std::filesystem::equivalent(
        p, std::filesystem::path(ADRBRIDGE_BINARY_DIR) / "tests" / "test_platform"))
        << p;
}

}  // namespace
}  // namespace adr
