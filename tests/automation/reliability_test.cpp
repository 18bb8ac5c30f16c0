// The server stays up for everybody else when a client dies, sends nonsense,
// or never answers its TakeData, and the address list missing costs nothing
// but two log lines.

#include <csignal>
#include <sstream>

#include "automation/adr_list_client.h"
#include "automation/bus_names.h"
#include "automation/bus_values.h"
#include "bus_world.h"

namespace adr::test {
namespace {

// The error name a call gets back, or "" when it succeeded.
template <class Call>
std::string errorOf(Call call) {
    // Runs the call and gives "" on success, or the name of the sdbus::Error it throws. Any other
    // exception propagates to the test.
    try {
        call();
        return "";
    } catch (const sdbus::Error& e) {
        return e.getName();
    }
}

// Whether the path names a living object, asked from any connection: one
// that belongs to another client refuses the question.
bool objectExists(sdbus::IConnection& c, const std::string& path) {
    auto proxy = sdbus::createProxy(c, bus::kServerName, path);
    const std::string err = errorOf(
        [&] { (void)proxy->getProperty("ModulKennung").onInterface(bus::kObjectInterface); });
    // Any other error, such as UnknownObject for a path that is gone, counts as not existing.
    return err.empty() || err == bus::kErrorAccessDenied;
}

// A second client written in Python. It connects to the bus address given as argv[1] and creates
// two objects through the factory. It prints both paths on one flushed line so the test can read
// them, then sleeps so its connection stays open until it is killed.
const char* kPythonClient = R"(
import sys, time, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
factory = dbus.Interface(bus.get_object('kv_AdrBridge.clsAdrList', '/kv_AdrBridge/clsAdrList'),
                         'kv_AdrBridge.ClassFactory')
print(' '.join(str(factory.CreateInstance()) for _ in range(2)), flush=True)
time.sleep(300)
)";

TEST(Reliability, AKilledClientLosesItsObjectsAndTheServerEndsWithTheLast) {
    BusWorld world;
    world.dir.write("client.py", kPythonClient);
    auto mine = world.connect();
    // This object keeps the server up while the other client comes and goes.
    bus::AdrListObject own(*mine);  // activates the server

    ChildProcess client({"/usr/bin/python3", (world.dir / "client.py").string(), world.address()},
                        world.env());
    // The newline ends the one line of paths the script prints.
    ASSERT_TRUE(client.waitForOutput("\n", std::chrono::seconds(20))) << client.output();
    std::istringstream paths(client.output());
    std::string first, second;
    paths >> first >> second;
    ASSERT_TRUE(objectExists(*mine, first)) << client.output();
    ASSERT_TRUE(objectExists(*mine, second));

    // SIGKILL gives the client no chance to release anything, so its objects can only vanish
    // because the server notices the connection close.
    client.signal(SIGKILL);
    client.wait(std::chrono::seconds(5));
    EXPECT_TRUE(eventually([&] { return !objectExists(*mine, first); }));
    // Once the first object is gone, the second is expected to be gone as well, so it is checked
    // without waiting.
    EXPECT_FALSE(objectExists(*mine, second));
    // Everybody else goes on.
    own.set("PostID", sdbus::Variant(int32_t{4}));
    EXPECT_EQ(own.get("PostID").get<int32_t>(), 4);
    EXPECT_TRUE(world.hasOwner(bus::kServerName));

    // Releasing the last remaining object is what ends the server.
    own.release();
    EXPECT_TRUE(world.waitForOwner(bus::kServerName, false));
}

TEST(Reliability, WrongArgumentsAndUnknownMembersGetBusErrorsAndTheServerGoesOn) {
    BusWorld world;
    auto c = world.connect();
    bus::AdrListObject object(*c);
    auto& p = object.proxy();
    // Builds the AdrList_Show call by hand with a fold over any argument list. This lets the count
    // and types be wrong in ways the client wrapper does not allow.
    auto show = [&](auto... args) {
        return errorOf([&] {
            auto call = p.createMethodCall(bus::kObjectInterface, "AdrList_Show");
            (call << ... << args);
            p.callMethod(call);
        });
    };
    using V = sdbus::Variant;
    const bus::Optional none;
    // A bare string and a call with three Optionals both fail the signature itself, so the bus's
    // InvalidArgs comes back.
    EXPECT_EQ(show(std::string("5")), "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(show(none, none, none), "org.freedesktop.DBus.Error.InvalidArgs");
    // Four Optionals pass the signature, and each of the next cases fails on content instead. The
    // cases are non-numeric text, two values in one Optional, 1 << 40 = 1099511627776 (beyond the
    // int32 range), and text in the second argument.
    EXPECT_EQ(show(bus::Optional{V(std::string("abc"))}, none, none, none),
              "kv_AdrBridge.Error.TypeMismatch");
    EXPECT_EQ(show(bus::Optional{V(int32_t{1}), V(int32_t{2})}, none, none, none),
              "kv_AdrBridge.Error.TypeMismatch");
    EXPECT_EQ(show(bus::Optional{V(int64_t{1} << 40)}, none, none, none),
              "kv_AdrBridge.Error.TypeMismatch");
    EXPECT_EQ(show(none, bus::Optional{V(std::string("ja"))}, none, none),
              "kv_AdrBridge.Error.TypeMismatch");
    EXPECT_EQ(errorOf([&] { p.callMethod("Nope").onInterface(bus::kObjectInterface); }),
              "org.freedesktop.DBus.Error.UnknownMethod");
    EXPECT_EQ(errorOf([&] {
                  // The property takes a number, so a text value is refused as InvalidArgs.
                  p.setProperty("ISBID_Wanted")
                      .onInterface(bus::kObjectInterface)
                      .toValue(V(std::string("viel")));
              }),
              "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(errorOf([&] { (void)p.getProperty("Nope").onInterface(bus::kObjectInterface); }),
              "org.freedesktop.DBus.Error.UnknownProperty");
    // 12345 was never returned by an advise on this object.
    EXPECT_EQ(errorOf([&] { object.unadvise(12345); }), "kv_AdrBridge.Error.NoSuchCookie");
    auto factory = sdbus::createProxy(*c, bus::kServerName, bus::kFactoryPath);
    // The factory's CreateInstance is called with an argument, which does not match its signature.
    EXPECT_EQ(errorOf([&] {
                  factory->callMethod("CreateInstance")
                      .onInterface(bus::kFactoryInterface)
                      .withArguments(int32_t{1});
              }),
              "org.freedesktop.DBus.Error.InvalidArgs");

    // Still serving, the object unchanged by the failed calls.
    EXPECT_EQ(object.get("ISBID_Wanted").get<int32_t>(), 0);
    // The failed set left the property at 0, and a valid set still works afterwards.
    object.set("ISBID_Wanted", V(int32_t{31}));
    EXPECT_EQ(object.get("ISBID_Wanted").get<int32_t>(), 31);
    EXPECT_EQ(show(bus::Optional{V(std::string("12"))}, none, none, none),
              "");  // a numeric text counts
    EXPECT_TRUE(world.hasOwner(bus::kServerName));
}

TEST(Reliability, ASinkThatNeverAnswersTimesOutAndOtherClientsGoOn) {
    // A 500 ms TakeData timeout keeps the stuck sink's wait short enough for this test.
    BusWorld world({.takeDataTimeoutMs = "500"});
    ChildProcess sim({binary("adrcenter-sim")}, world.env());
    ASSERT_TRUE(world.waitForOwner("zu_Rerozez.kv_Post.ADRCENTER", true));

    // This client advises a sink but never runs its connection.
    auto stuck = world.connect();
    bus::AdrListObject stuckObject(*stuck);
    // Nothing is registered at "/never", and this connection's loop never runs, so a TakeData sent
    // there gets no answer.
    stuckObject.advise("/never");

    auto good = world.connect();
    RecordingSink sink(*good, "/sink", world);
    good->enterEventLoopAsync();
    bus::AdrListObject goodObject(*good);
    goodObject.set("ModulKennung", sdbus::Variant(std::string("KOSTEN")));
    goodObject.advise(sink.path());

    world.simPostPick("", "5");  // reaches both objects, the stuck one first
    ASSERT_TRUE(sink.waitForCount(1));
    EXPECT_EQ(sink.received()[0].idList, u"5");
    // The second pick is delivered as well, so the stuck object's timed-out wait did not hold up
    // the other client.
    world.simPostPick("", "6");
    ASSERT_TRUE(sink.waitForCount(2));
    EXPECT_EQ(goodObject.get("ModulKennung").get<std::string>(), "KOSTEN");
    // The timeout shows as a debug line that starts with "TakeData to " and names the "/never"
    // path.
    EXPECT_TRUE(eventually([&] {
        const auto log = world.debugLog();
        return std::any_of(log.begin(), log.end(), [](const std::string& l) {
            return l.find("TakeData to ") == 0 && l.find("/never") != std::string::npos;
        });
    })) << "no trace of the timeout";
    good->leaveEventLoop();
}

TEST(Reliability, AMissingAddressListGivesTheLogLinesAndResultZero) {
    // Without the installed program, show still returns 0. Only the three log lines record that it
    // was not found, and no list bus name appears.
    BusWorld world({.installAdrCenter = false});
    auto c = world.connect();
    bus::AdrListObject object(*c);
    object.set("ModulKennung", sdbus::Variant(std::string("KOSTEN")));
    EXPECT_EQ(object.show(1), 0);
    EXPECT_EQ(world.debugLog(),
              (std::vector<std::string>{"**** AdrBridge ****", ":-( nicht gefunden",
                                        "Shell C:\\Programm\\DotNet\\AdrCenter.exe"}));
    EXPECT_FALSE(world.hasOwner("zu_Rerozez.kv_Post.ADRCENTER"));
    EXPECT_EQ(object.get("ModulKennung").get<std::string>(), "KOSTEN");
}

TEST(Reliability, AServerNobodyAsksForEndsAfterItsIdleTime) {
    // The server is started directly and no client ever asks for it. With an idle time of 300 ms,
    // it must give up its name and exit with 0.
    BusWorld world({.idleMs = "300"});
    ChildProcess server({binary("adrbridge-server")}, world.env());
    ASSERT_TRUE(world.waitForOwner(bus::kServerName, true));
    EXPECT_EQ(server.wait(std::chrono::seconds(20)), 0) << server.output();
    EXPECT_FALSE(world.hasOwner(bus::kServerName));
}

}  // namespace
}  // namespace adr::test
