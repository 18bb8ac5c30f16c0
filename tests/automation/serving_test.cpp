// The server under slow, stuck and hostile clients: it serves everybody while
// one waits, an object belongs to the client that made it, and released
// objects are gone for good.

#include <algorithm>
#include <mutex>

#include "automation/adr_list_client.h"
#include "automation/bus_names.h"
#include "bus_world.h"

namespace adr::test {
namespace {

// The error name a call gets back, or "" when it succeeded.
template <class Call>
std::string errorOf(Call call) {
    // Gives "" on success or the sdbus::Error name. Other exceptions propagate.
    try {
        call();
        return "";
    } catch (const sdbus::Error& e) {
        return e.getName();
    }
}

// Long enough that a test waiting on it would fail by its own timeouts.
constexpr char kLongWait[] = "120000";
// Client calls give up long before the server would have ended a wait.
constexpr uint64_t kClientCallTimeoutUs = 10'000'000;

// The connection's method calls time out after 10'000'000 µs = 10 s. That is far below the
// server's 120000 ms = 120 s wait, so a client blocked by the server would fail fast instead of
// hanging.
std::unique_ptr<sdbus::IConnection> impatientClient(const BusWorld& world) {
    auto c = world.connect();
    c->setMethodCallTimeout(kClientCallTimeoutUs);
    return c;
}

// Introspects the factory path and collects the name of each child node, which is the last path
// segment of each living object.
std::vector<std::string> objectNodes(sdbus::IConnection& c) {
    auto proxy = sdbus::createProxy(c, bus::kServerName, bus::kFactoryPath);
    std::string xml;
    proxy->callMethod("Introspect")
        .onInterface("org.freedesktop.DBus.Introspectable")
        .storeResultsTo(xml);
    std::vector<std::string> nodes;
    for (size_t at = xml.find("<node name=\""); at != std::string::npos;
         at = xml.find("<node name=\"", at + 1)) {
        // 12 is the length of the text <node name=" so the name starts right after it and runs up
        // to the next quote. The search resumes one character past the match.
        const size_t from = at + 12;
        nodes.push_back(xml.substr(from, xml.find('"', from) - from));
    }
    return nodes;
}

// Sends the standard Peer Ping to the server's factory path. It throws if the call fails or times
// out.
void ping(sdbus::IConnection& c) {
    auto proxy = sdbus::createProxy(c, bus::kServerName, bus::kFactoryPath);
    proxy->callMethod("Ping").onInterface("org.freedesktop.DBus.Peer");
}

TEST(Serving, WhileOneClientsSinkNeverAnswersEveryoneElseIsServed) {
    BusWorld world({.takeDataTimeoutMs = kLongWait});
    ChildProcess sim({binary("adrcenter-sim")}, world.env());
    ASSERT_TRUE(world.waitForOwner("zu_Rerozez.kv_Post.ADRCENTER", true));

    auto stuck = impatientClient(world);
    // The silent sink takes TakeData calls without answering them. held() is expected to reach 1
    // once the pick's call has arrived there.
    auto never = std::make_unique<SilentSink>(*stuck, "/never");
    stuck->enterEventLoopAsync();
    auto stuckObject = std::make_unique<bus::AdrListObject>(*stuck);
    stuckObject->advise(never->path());

    auto good = impatientClient(world);
    RecordingSink sink(*good, "/sink", world);
    good->enterEventLoopAsync();
    bus::AdrListObject goodObject(*good);
    goodObject.advise(sink.path());

    // Reaches both objects; the stuck one is waiting from now on.
    world.simPostPick("", "5");
    ASSERT_TRUE(eventually([&] { return never->held() == 1; }));
    // Both objects got the same pick: the stuck one is held while the good sink has already
    // recorded its delivery.
    ASSERT_TRUE(sink.waitForCount(1));

    // A third client: new objects, properties, members, the bus's own ping.
    auto other = impatientClient(world);
    // All of this runs while the silent sink's call is still pending with a 120 s wait. Each call
    // would fail after the client's 10 s timeout if the server were blocked by it.
    bus::AdrListObject otherObject(*other);
    otherObject.set("ModulKennung", sdbus::Variant(std::string("KOSTEN")));
    EXPECT_EQ(otherObject.get("ModulKennung").get<std::string>(), "KOSTEN");
    EXPECT_EQ(otherObject.show(3), 0);
    otherObject.call("AdrList_TakeData_Hide");
    EXPECT_NO_THROW(ping(*other));
    // Further picks keep reaching the good client.
    world.simPostPick("", "6");
    ASSERT_TRUE(sink.waitForCount(2));
    EXPECT_EQ(sink.received()[1].idList, u"6");

    // The stuck client leaves: its wait ends with it, and its object.
    stuckObject->abandon();
    stuckObject.reset();
    stuck->leaveEventLoop();
    never.reset();
    stuck.reset();
    // Only the good client's and the third client's objects remain listed under the factory.
    EXPECT_TRUE(eventually([&] { return objectNodes(*other).size() == 2; }));
    good->leaveEventLoop();
}

TEST(Serving, AWaitEndsWhenTheSinksClientLeavesTheBus) {
    BusWorld world({.takeDataTimeoutMs = kLongWait});
    ChildProcess sim({binary("adrcenter-sim")}, world.env());
    ASSERT_TRUE(world.waitForOwner("zu_Rerozez.kv_Post.ADRCENTER", true));
    auto c = impatientClient(world);
    auto never = std::make_unique<SilentSink>(*c, "/never");
    c->enterEventLoopAsync();
    auto object = std::make_unique<bus::AdrListObject>(*c);
    object->advise(never->path());
    world.simPostPick("", "9");
    ASSERT_TRUE(eventually([&] { return never->held() == 1; }));

    object->abandon();
    object.reset();
    c->leaveEventLoop();
    never.reset();
    c.reset();
    // The server ends only when no work is left: the wait has ended with the client.
    EXPECT_TRUE(world.waitForOwner(bus::kServerName, false));
}

TEST(Serving, TheSinksOfOnePickAreCalledAtOnce) {
    BusWorld world({.takeDataTimeoutMs = kLongWait});
    ChildProcess sim({binary("adrcenter-sim")}, world.env());
    ASSERT_TRUE(world.waitForOwner("zu_Rerozez.kv_Post.ADRCENTER", true));
    auto c = impatientClient(world);
    SilentSink never(*c, "/never");
    RecordingSink sink(*c, "/sink", world);
    c->enterEventLoopAsync();
    bus::AdrListObject object(*c);
    // The silent sink is advised first. If the sinks of one pick were called one after another,
    // the recording sink would wait behind a 120 s call.
    object.advise(never.path());  // first in line
    object.advise(sink.path());

    world.simPostPick("", "8");
    EXPECT_TRUE(sink.waitForCount(1));
    // Once the recording sink has its delivery, the silent sink is holding the same pick's call at
    // that moment.
    EXPECT_EQ(never.held(), 1u);
    c->leaveEventLoop();
}

TEST(Serving, AnObjectsNextMessageWaitsUntilEveryHandlerOfItsTakeDataHasEnded) {
    // The wait holds no thread, yet the object's events stay one after the
    // other: the next pick reaches it once the silent handler has timed out.
    BusWorld world({.takeDataTimeoutMs = "1000"});
    ChildProcess sim({binary("adrcenter-sim")}, world.env());
    ASSERT_TRUE(world.waitForOwner("zu_Rerozez.kv_Post.ADRCENTER", true));
    auto c = impatientClient(world);
    SilentSink never(*c, "/never");
    RecordingSink sink(*c, "/sink", world);
    c->enterEventLoopAsync();
    bus::AdrListObject object(*c);
    object.advise(never.path());
    object.advise(sink.path());
    const auto traced = [&] {
        const auto log = world.debugLog();
        return std::any_of(log.begin(), log.end(), [](const std::string& l) {
            return l.find("TakeData to ") == 0 && l.find("/never") != std::string::npos;
        });
    };

    world.simPostPick("", "5");
    ASSERT_TRUE(sink.waitForCount(1));
    // With a 1000 ms timeout, the second pick only reaches this object after the first event's
    // silent handler has timed out. Its recording is therefore proof that the first event ended.
    world.simPostPick("", "6");
    ASSERT_TRUE(sink.waitForCount(2));
    // By then the first event had ended, its silent handler traced.
    EXPECT_TRUE(traced());
    EXPECT_EQ(sink.received()[1].idList, u"6");
    // The silent sink receives the second pick too, so it ends up holding two calls.
    EXPECT_TRUE(eventually([&] { return never.held() == 2; }));
    c->leaveEventLoop();
}

TEST(Serving, AHandlerMayCallBackIntoItsOwnObject) {
    BusWorld world({.takeDataTimeoutMs = kLongWait});
    ChildProcess sim({binary("adrcenter-sim")}, world.env());
    ASSERT_TRUE(world.waitForOwner("zu_Rerozez.kv_Post.ADRCENTER", true));
    auto c = impatientClient(world);
    std::unique_ptr<bus::AdrListObject> object;
    std::mutex m;
    std::vector<std::string> seen;
    // The handler runs on the loop thread inside the event. It reads a property of its own object
    // and calls one of its members, so the server must take calls into an object whose event is
    // still open.
    bus::TakeDataSinkObject sink(*c, "/sink", [&](int32_t&) {
        // Inside the event: a property of its own object and one of its members.
        const auto path = object->get("DataBasePath").get<std::string>();
        object->call("AdrList_TakeData_Hide");
        std::lock_guard lock(m);
        seen.push_back(path);
    });
    c->enterEventLoopAsync();
    // The object is created after the loop starts but before advising. The handler therefore
    // always finds the pointer set.
    object = std::make_unique<bus::AdrListObject>(*c);
    object->set("DataBasePath", sdbus::Variant(std::string("C:\\Daten\\Bau.KV3DB")));
    object->advise(sink.path());

    world.simPostPick("", "1");
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(m);
        return !seen.empty();
    }));
    // The mutex guards seen between the loop thread that fills it and the test thread that reads
    // it.
    std::lock_guard lock(m);
    EXPECT_EQ(seen, std::vector<std::string>{"C:\\Daten\\Bau.KV3DB"});
    c->leaveEventLoop();
}

TEST(Serving, AReleasedObjectRaisesNoEventAndLeavesTheBus) {
    BusWorld world;
    ChildProcess sim({binary("adrcenter-sim")}, world.env());
    ASSERT_TRUE(world.waitForOwner("zu_Rerozez.kv_Post.ADRCENTER", true));
    auto c = world.connect();
    RecordingSink gone(*c, "/gone", world);
    RecordingSink kept(*c, "/kept", world);
    c->enterEventLoopAsync();
    bus::AdrListObject keptObject(*c);
    keptObject.advise(kept.path());
    std::string releasedPath;
    {
        // This object is released at the end of the block, while its advised sink "/gone" stays
        // registered on the connection.
        bus::AdrListObject released(*c);
        released.advise(gone.path());
        releasedPath = released.path();
    }  // released here

    world.simPostPick("", "2");
    world.simPostPick("", "3");
    // Two picks reach the kept object while the sink of the released one records nothing.
    ASSERT_TRUE(kept.waitForCount(2));
    EXPECT_TRUE(gone.received().empty());
    // The node name is the last segment of the kept object's path. It must be the only node the
    // factory lists.
    const std::string node = keptObject.path().substr(keptObject.path().rfind('/') + 1);
    EXPECT_EQ(objectNodes(*c), std::vector<std::string>{node});
    // The released path answers UnknownObject, not access denied, so the object is gone from the
    // bus entirely.
    auto proxy = sdbus::createProxy(*c, bus::kServerName, releasedPath);
    EXPECT_EQ(errorOf([&] { proxy->callMethod("Release").onInterface(bus::kObjectInterface); }),
              "org.freedesktop.DBus.Error.UnknownObject");
    c->leaveEventLoop();
}

TEST(Ownership, AnotherClientIsRefusedEverywhereAndChangesNothing) {
    BusWorld world;
    auto owner = world.connect();
    bus::AdrListObject object(*owner);
    object.set("ModulKennung", sdbus::Variant(std::string("KOSTEN")));

    auto intruder = world.connect();
    auto p = sdbus::createProxy(*intruder, bus::kServerName, object.path());
    // Each attempt is made on the owner's object from a second connection. Each one must come back
    // as AccessDenied: properties read, written and listed, a member call, advise, unadvise and
    // release.
    const std::vector<std::pair<const char*, std::function<void()>>> attempts = {
        {"get", [&] { (void)p->getProperty("ModulKennung").onInterface(bus::kObjectInterface); }},
        {"set",
         [&] {
             p->setProperty("ModulKennung")
                 .onInterface(bus::kObjectInterface)
                 .toValue(sdbus::Variant(std::string("FREMD")));
         }},
        {"get all",
         [&] {
             p->callMethod("GetAll")
                 .onInterface("org.freedesktop.DBus.Properties")
                 .withArguments(std::string(bus::kObjectInterface));
         }},
        {"member", [&] { p->callMethod("AdrList_CloseAll").onInterface(bus::kObjectInterface); }},
        {"advise",
         [&] {
             p->callMethod("Advise")
                 .onInterface(bus::kObjectInterface)
                 .withArguments(sdbus::ObjectPath("/stolen"));
         }},
        {"unadvise",
         [&] { p->callMethod("Unadvise").onInterface(bus::kObjectInterface).withArguments(1u); }},
        {"release", [&] { p->callMethod("Release").onInterface(bus::kObjectInterface); }},
    };
    for (const auto& [what, attempt] : attempts)
        EXPECT_EQ(errorOf(attempt), bus::kErrorAccessDenied) << what;

    // The refused set did not change the property.
    EXPECT_EQ(object.get("ModulKennung").get<std::string>(), "KOSTEN");
    EXPECT_EQ(object.get("PostID").get<int32_t>(), 0);  // CloseAll did not run
    EXPECT_TRUE(world.hasOwner(bus::kServerName));
}

TEST(Ownership, ObjectPathsAreNeverReusedNotEvenAfterARestart) {
    BusWorld world;
    auto c = world.connect();
    std::string before;
    {
        bus::AdrListObject first(*c);
        before = first.path();
    }
    // The server must end before the next object, so the second object is created by a freshly
    // started server.
    ASSERT_TRUE(world.waitForOwner(bus::kServerName, false));
    bus::AdrListObject second(*c);  // a new server
    // The new server hands out a path the earlier server used, and the old path must answer
    // UnknownObject instead of reaching the new object.
    EXPECT_NE(second.path(), before);
    auto stale = sdbus::createProxy(*c, bus::kServerName, before);
    EXPECT_EQ(errorOf([&] { stale->callMethod("Release").onInterface(bus::kObjectInterface); }),
              "org.freedesktop.DBus.Error.UnknownObject");
    // A new object starts with an empty module name.
    EXPECT_EQ(second.get("ModulKennung").get<std::string>(), "");
}

TEST(Limits, AClientHoldsBoundedObjectsAndAnObjectBoundedSinks) {
    // The settings allow 3 objects per client and 2 sinks per object.
    BusWorld world({.settings = {{"ADRBRIDGE_MAX_OBJECTS_PER_CLIENT", "3"},
                                 {"ADRBRIDGE_MAX_SINKS_PER_OBJECT", "2"}}});
    auto c = world.connect();
    std::vector<std::unique_ptr<bus::AdrListObject>> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<bus::AdrListObject>(*c));
    // A fourth object on the same connection is refused with the limits error.
    EXPECT_EQ(errorOf([&] { bus::AdrListObject one(*c); }), bus::kErrorLimitsExceeded);
    // Another client has a bound of its own.
    auto other = world.connect();
    EXPECT_NO_THROW(bus::AdrListObject theirs(*other));
    // Releasing one of the three frees a slot, so the client may create another.
    held.pop_back();
    EXPECT_NO_THROW(held.push_back(std::make_unique<bus::AdrListObject>(*c)));

    held[0]->advise("/a");
    held[0]->advise("/b");
    // A third advise on one object exceeds its limit of 2.
    EXPECT_EQ(errorOf([&] { held[0]->advise("/c"); }), bus::kErrorLimitsExceeded);
}

TEST(Serving, APickThatCannotBeStoredRaisesNoTakeDataAndIsReported) {
    // XDG_RUNTIME_DIR points below /dev/null, which is not a directory, so nothing can be created
    // under it.
    BusWorld world({.settings = {{"XDG_RUNTIME_DIR", "/dev/null/run"}}});
    ChildProcess sim({binary("adrcenter-sim")}, world.env());
    ASSERT_TRUE(world.waitForOwner("zu_Rerozez.kv_Post.ADRCENTER", true));
    auto c = world.connect();
    RecordingSink sink(*c, "/sink", world);
    c->enterEventLoopAsync();
    bus::AdrListObject object(*c);
    object.advise(sink.path());
    world.simPostPick("", "4");
    // The failure is expected as a debug line that starts with "PostReceive kv_AddrBridge" and
    // mentions an error. The sink must have received nothing.
    EXPECT_TRUE(eventually([&] {
        for (const auto& line : world.debugLog())
            if (line.rfind("PostReceive kv_AddrBridge", 0) == 0 &&
                line.find("error") != std::string::npos)
                return true;
        return false;
    }));
    EXPECT_TRUE(sink.received().empty());
    c->leaveEventLoop();
}

}  // namespace
}  // namespace adr::test
