#include "config/developer.h"

#include <gtest/gtest.h>

#include "support/test_platform.h"

namespace adr {
namespace {

using test::TestPlatform;

TEST(BIstEntwicklung, FalseWithoutMarker) {
    TestPlatform tp;
    EXPECT_FALSE(bIstEntwicklung(tp.state()));
    DeveloperMessage(tp.state(), u"nur Entwickler");
    EXPECT_TRUE(tp.ui.shown().empty());
}

TEST(BIstEntwicklung, MarkerInWindowsDirectory) {
    TestPlatform tp;
    tp.dir.write("windows/adrbridge-developer-machine", "");
    EXPECT_TRUE(bIstEntwicklung(tp.state()));
    DeveloperMessage(tp.state(), u"Hinweis", 48);
    ASSERT_EQ(tp.ui.shown().size(), 1u);
    EXPECT_EQ(tp.ui.shown()[0].title, u"bIstEntwicklung");
    EXPECT_EQ(tp.ui.shown()[0].text, u"Hinweis");
    EXPECT_EQ(tp.ui.shown()[0].style, 4096 + 48);
}

TEST(BIstEntwicklung, MarkerFromEnvironment) {
    TestPlatform tp;
    tp.writeFile(u"C:\\Dev\\marker", "");
    tp.setEnv("ADRBRIDGE_DEVELOPER_MARKER", "C:\\Dev\\marker");
    EXPECT_TRUE(bIstEntwicklung(tp.state()));
}

TEST(BIstEntwicklung, AskedOncePerProcess) {
    TestPlatform tp;
    EXPECT_FALSE(bIstEntwicklung(tp.state()));
    tp.dir.write("windows/adrbridge-developer-machine", "");
    EXPECT_FALSE(bIstEntwicklung(tp.state()));
    // A fresh process state asks again.
    ProcessState fresh(tp.platform(), tp.settings);
    EXPECT_TRUE(bIstEntwicklung(fresh));
}

}  // namespace
}  // namespace adr
