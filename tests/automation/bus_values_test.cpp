// Optional arguments and variants between the bus and the system's values.

#include <gtest/gtest.h>

#include "automation/bus_values.h"

namespace adr::bus {
namespace {

using V = sdbus::Variant;

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
        return "";
    } catch (const sdbus::Error& e) {
        return e.getName();
    }
}

TEST(BusValues, OptionalNumbersAcceptWhatAnAutomationCallWouldCoerce) {
    EXPECT_EQ(optionalInt32({}, "x"), std::nullopt);
    EXPECT_EQ(optionalInt32({V(int32_t{-5})}, "x"), -5);
    EXPECT_EQ(optionalInt32({V(int16_t{7})}, "x"), 7);
    EXPECT_EQ(optionalInt32({V(uint32_t{8})}, "x"), 8);
    EXPECT_EQ(optionalInt32({V(2.5)}, "x"), 2);  // halves to even
    EXPECT_EQ(optionalInt32({V(std::string(" 12 "))}, "x"), 12);
    EXPECT_EQ(optionalInt32({V(true)}, "x"), -1);
    EXPECT_EQ(optionalInt32({V(Optional{})}, "x"), std::nullopt);  // a nested left-out value
    for (const Optional& bad :
         {Optional{V(std::string("zwölf"))}, Optional{V(int64_t{1} << 40)},
          Optional{V(int32_t{1}), V(int32_t{2})}, Optional{V(std::vector<uint8_t>{1})}}) {
        EXPECT_EQ(errorOf([&] { (void)optionalInt32(bad, "x"); }),
                  "kv_AdrBridge.Error.TypeMismatch");
    }
}

TEST(BusValues, OptionalFlagsAndTexts) {
    EXPECT_EQ(optionalBool({}, "b"), std::nullopt);
    EXPECT_EQ(optionalBool({V(true)}, "b"), true);
    EXPECT_EQ(optionalBool({V(int32_t{0})}, "b"), false);
    EXPECT_EQ(errorOf([] { (void)optionalBool({V(std::string("ja"))}, "b"); }),
              "kv_AdrBridge.Error.TypeMismatch");
    EXPECT_EQ(optionalText({V(std::string("Grüße"))}, "s"), u"Grüße");
    EXPECT_EQ(optionalText({V(int32_t{42})}, "s"), u"42");
    EXPECT_EQ(optionalText({}, "s"), std::nullopt);
}

TEST(BusValues, VariantsRoundTripAndLeftOutStaysLeftOut) {
    for (const Variant& v :
         {Variant(int16_t{-2}), Variant(int32_t{70000}), Variant(1.25), Variant(true),
          Variant(u"Text \u017E"), Variant(Variant::Bytes{0, 255})}) {
        EXPECT_EQ(fromBus(toBus(v)), v);
    }
    EXPECT_EQ(fromBus(toBus(std::nullopt)), std::nullopt);
    EXPECT_EQ(toBus(std::nullopt).peekValueType(), "av");
    EXPECT_EQ(toOptional(std::optional<Text>()).size(), 0u);
    EXPECT_EQ(optionalVariant(toOptional(std::optional<Variant>(Variant(u"x"))), "v"),
              Variant(u"x"));
}

}  // namespace
}  // namespace adr::bus
