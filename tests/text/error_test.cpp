#include "text/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace adr {
namespace {

TEST(ErrorTest, SkipHandsBackTheFailureAndKeepsGoing) {
    int ran = 0;
    EXPECT_FALSE(skip([&] { ++ran; }).has_value());
    auto e = skip([&] { throw Error(err::kFileNotFound); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->number(), 53);
    EXPECT_EQ(e->description(), u"Datei nicht gefunden");
    auto foreign = skip([] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(foreign.has_value());
    EXPECT_EQ(foreign->number(), 5);
    EXPECT_EQ(foreign->description(), u"boom");
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace adr
