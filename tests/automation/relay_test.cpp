// The relay end to end on a private session bus: the server started by the
// first call, the address list started by AdrList_Show, picks posted by it
// and handed to the client through TakeData.

#include "automation/adr_list_client.h"
#include "automation/bus_names.h"
#include "bus_world.h"
#include "text/convert.h"
#include "text/json.h"

namespace adr::test {
namespace {

// Builds the separator as UTF-8 from a one-character Text of kSeparator. The expected start
// arguments, id lists and parameters below are joined with it, so they match whatever that
// constant holds.
std::string sep() {
    return toUtf8(Text(1, kSeparator));
}

// A substring search over each line, not a whole-line match. An empty list gives false.
bool contains(const std::vector<std::string>& lines, const std::string& needle) {
    for (const auto& l : lines)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

// The address list's record of the messages with this keyword, in order.
std::vector<Json> posts(const std::vector<std::string>& log, const std::string& keyword) {
    // Every log line is parsed as one JSON object. The event and keyword fields are compared on
    // each, and matching entries keep the log's order.
    std::vector<Json> out;
    for (const auto& line : log) {
        Json entry = Json::parse(line);
        if (entry.at("event") == "post" && entry.at("keyword") == keyword)
            out.push_back(std::move(entry));
    }
    return out;
}

TEST(Relay, FirstCallStartsTheServerShowStartsTheListAndPicksReachTheClient) {
    // The server name starts unowned, so the later ownership check can only pass because the
    // object's creation activated the server.
    BusWorld world;
    EXPECT_FALSE(world.hasOwner(bus::kServerName));
    auto connection = world.connect();
    // The sink is served on the same connection as the object. It only receives TakeData once the
    // event loop runs on its own thread, which is why the loop is entered before anything is
    // shown.
    RecordingSink sink(*connection, "/client/sink", world);
    connection->enterEventLoopAsync();
    {
        // The object lives in this block. Its destruction at the closing brace is what lets the
        // server end, which the check after the block expects.
        bus::AdrListObject object(*connection);  // activates the server
        EXPECT_TRUE(world.hasOwner(bus::kServerName));
        object.set("ModulKennung", sdbus::Variant(std::string("KOSTEN")));
        // The sink is advised before the first show, so the pick posted after the start is
        // delivered to it.
        object.advise(sink.path());
        EXPECT_EQ(object.show(5), 0);

        // The first show has to start the address list. The test waits until the list owns its bus
        // name before reading the instance key it registered.
        ASSERT_TRUE(world.waitForOwner("zu_Rerozez.kv_Post.ADRCENTER", true));
        const std::string key = world.simLastInstanceKey();
        // rfind with position 0 is a prefix test: the key must begin with the module name followed
        // by "[".
        ASSERT_EQ(key.rfind("KOSTEN[", 0), 0u) << key;
        // The list was started with the quoted start parameters as its one argument.
        const auto log = world.simLog();
        ASSERT_FALSE(log.empty());
        const Json start = Json::parse(log[0]);
        EXPECT_EQ(start.at("event"), "start");
        // The single argument joins the key, the show's 5, the database path, two zeros and the
        // module name. For example, a key "KOSTEN[x" yields "KOSTEN[x", "5", the path, "0", "0"
        // and "KOSTEN" separated by kSeparator.
        EXPECT_EQ(start.at("args"),
                  Json::array({key + sep() + "5" + sep() + "C:\\Daten\\ADRESSEN.KV3DB" + sep() +
                               "0" + sep() + "0" + sep() + "KOSTEN"}));
        // The test never set DataBasePath, yet the property now holds the same path the list was
        // started with.
        EXPECT_EQ(object.get("DataBasePath").get<std::string>(), "C:\\Daten\\ADRESSEN.KV3DB");

        // The key arrives wrapped in quotes with a trailing space, and the test still expects it
        // to reach this object's sink.
        world.simPostPick("\"" + key + "\" ", "4,7");
        ASSERT_TRUE(sink.waitForCount(1));
        const ClipArea area = sink.received()[0];
        EXPECT_EQ(area.sender, u"21");
        // The picked "4,7" reaches the client with kSeparator in place of the comma.
        EXPECT_EQ(area.idList, T("4" + sep() + "7"));
        EXPECT_EQ(area.sql, u"SELECT * FROM ADR");
        EXPECT_EQ(area.databasePath, u"C:\\Daten\\ADRESSEN.KV3DB");

        // Now the list runs: the next show re-activates it instead of starting another.
        EXPECT_EQ(object.show(9), 0);
        // The keyword is searched with its quotes, so only a JSON string value "STARTSHOW" counts,
        // not a substring of another field.
        ASSERT_TRUE(eventually([&] { return contains(world.simLog(), "\"STARTSHOW\""); }));
        const auto shows = posts(world.simLog(), "STARTSHOW");
        ASSERT_FALSE(shows.empty());
        EXPECT_EQ(shows.back().at("sender"), key);
        EXPECT_EQ(shows.back().at("target"), "ADRCENTER");
        EXPECT_EQ(
            shows.back().at("parameter").get<std::string>().rfind("\"" + key + sep() + "9", 0), 0u);
        // The first three lines come from the first show finding and starting the program. The
        // fourth is logged by the second show, which finds it already running.
        EXPECT_EQ(world.debugLog(),
                  (std::vector<std::string>{
                      "**** AdrBridge ****", ":-) gefunden: C:\\Programm\\DotNet\\AdrCenter.exe",
                      "Shell C:\\Programm\\DotNet\\AdrCenter.exe", "Adrcenter.exe läuft schon"}));
    }
    // The last object is gone: the server ends.
    EXPECT_TRUE(world.waitForOwner(bus::kServerName, false));
    // The loop is left only after the server is gone, so the sink could still answer anything that
    // arrived meanwhile.
    connection->leaveEventLoop();
}

TEST(Relay, SeveralClientsInOneServerGetOnlyTheirOwnMessages) {
    BusWorld world;
    // The list simulator is started by the test itself here, not by a show, so both objects' shows
    // find it already running.
    ChildProcess sim({binary("adrcenter-sim")}, world.env());
    ASSERT_TRUE(world.waitForOwner("zu_Rerozez.kv_Post.ADRCENTER", true));

    auto a = world.connect(), b = world.connect();
    // Both sinks use the path "/sink", but on different connections, so they do not collide.
    RecordingSink sinkA(*a, "/sink", world), sinkB(*b, "/sink", world);
    a->enterEventLoopAsync();
    b->enterEventLoopAsync();
    bus::AdrListObject objA(*a), objB(*b);
    objA.set("ModulKennung", sdbus::Variant(std::string("KOSTEN")));
    objB.set("ModulKennung", sdbus::Variant(std::string("OfficeWord")));
    objA.set("DataBasePath", sdbus::Variant(std::string("C:\\Daten\\A.KV3DB")));
    objB.set("DataBasePath", sdbus::Variant(std::string("C:\\Daten\\B.KV3DB")));
    objA.advise(sinkA.path());
    objB.advise(sinkB.path());
    objA.show();
    // keyA is read only after the last key carries KOSTEN's prefix. B is shown only afterwards,
    // since its show would overwrite the last key.
    ASSERT_TRUE(eventually([&] { return world.simLastInstanceKey().rfind("KOSTEN[", 0) == 0; }));
    const std::string keyA = world.simLastInstanceKey();
    objB.show();
    ASSERT_TRUE(
        eventually([&] { return world.simLastInstanceKey().rfind("OfficeWord[", 0) == 0; }));
    const std::string keyB = world.simLastInstanceKey();

    // Each keyed pick is awaited before the next one is posted, so the counts checked later are
    // exact.
    world.simPostPick(keyA, "1");
    ASSERT_TRUE(sinkA.waitForCount(1));
    world.simPostPick(keyB, "2");
    ASSERT_TRUE(sinkB.waitForCount(1));
    world.simPostPick("", "3");  // an empty key reaches every object
    ASSERT_TRUE(sinkA.waitForCount(2));
    ASSERT_TRUE(sinkB.waitForCount(2));
    world.simPostClosed(keyB);  // only the office client hears of the closing
    ASSERT_TRUE(sinkB.waitForCount(3));
    // The database path message carries A's key, so only A's property may change. B's property is
    // checked unchanged right after.
    world.simPostDbPath(keyA, "D:\\Neu.KV3DB");
    ASSERT_TRUE(
        eventually([&] { return objA.get("DataBasePath").get<std::string>() == "D:\\Neu.KV3DB"; }));
    EXPECT_EQ(objB.get("DataBasePath").get<std::string>(), "C:\\Daten\\B.KV3DB");

    const auto gotA = sinkA.received(), gotB = sinkB.received();
    // A ends with two deliveries, because the closing went to B alone. B ends with three, the last
    // one being the closing, sent as a TakeData from "kv_Adr_Closing".
    ASSERT_EQ(gotA.size(), 2u);
    EXPECT_EQ(gotA[0].idList, u"1");
    EXPECT_EQ(gotA[0].databasePath, u"C:\\Daten\\A.KV3DB");
    EXPECT_EQ(gotA[1].idList, u"3");
    ASSERT_EQ(gotB.size(), 3u);
    EXPECT_EQ(gotB[0].idList, u"2");
    EXPECT_EQ(gotB[0].databasePath, u"C:\\Daten\\B.KV3DB");
    EXPECT_EQ(gotB[1].idList, u"3");
    EXPECT_EQ(gotB[2].sender, u"kv_Adr_Closing");
    a->leaveEventLoop();
    b->leaveEventLoop();
}

TEST(Relay, UnadviseStopsTheEventsAndEverySinkOfAnObjectGetsThem) {
    BusWorld world;
    ChildProcess sim({binary("adrcenter-sim")}, world.env());
    ASSERT_TRUE(world.waitForOwner("zu_Rerozez.kv_Post.ADRCENTER", true));
    auto c = world.connect();
    RecordingSink first(*c, "/first", world), second(*c, "/second", world);
    c->enterEventLoopAsync();
    bus::AdrListObject object(*c);
    // advise returns the cookie that unadvise needs. The second sink's cookie is not kept because
    // it stays advised.
    const uint32_t cookie = object.advise(first.path());
    object.advise(second.path());
    world.simPostPick("", "1");
    ASSERT_TRUE(first.waitForCount(1));
    ASSERT_TRUE(second.waitForCount(1));
    object.unadvise(cookie);
    world.simPostPick("", "2");
    // Waiting for the second sink's second delivery first makes the check on the first sink
    // meaningful. Had the pick not been dispatched yet, a count of 1 would prove nothing.
    ASSERT_TRUE(second.waitForCount(2));
    EXPECT_EQ(first.received().size(), 1u);
    EXPECT_EQ(second.received()[1].idList, u"2");
    c->leaveEventLoop();
}

TEST(Relay, CloseAllReachesTheListAndEndsIt) {
    BusWorld world;
    ChildProcess sim({binary("adrcenter-sim")}, world.env());
    ASSERT_TRUE(world.waitForOwner("zu_Rerozez.kv_Post.ADRCENTER", true));
    // The command-line client's close-all runs against the already started list. It must exit with
    // 0, and the list itself must end with 0 within ten seconds.
    const auto r = runProgram({binary("adrbridge"), "close-all"}, world.env());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(sim.wait(std::chrono::seconds(10)), 0);
    const auto closes = posts(world.simLog(), "CLOSEALL");
    ASSERT_EQ(closes.size(), 1u);
    // The whole logged entry is compared, so every field the close-all post carries is fixed,
    // including postId 9999 and an empty target.
    EXPECT_EQ(closes[0], Json::parse(R"({"event": "post", "keyword": "CLOSEALL",
        "sender": "ADRBRIDGE", "target": "", "parameter": "", "idList": "", "postId": 9999,
        "arg4": 0})"));
}

TEST(Relay, TheCommandLineClientShowsAndPrintsEachTakeData) {
    BusWorld world;
    // The client runs as a separate process with module LOADER, its own database path, address id
    // 12 and a wait of 20. Its standard output is read through output() and waitForOutput.
    ChildProcess show({binary("adrbridge"), "show", "--modul", "LOADER", "--db",
                       "C:\\Daten\\Bau.KV3DB", "--adr-id", "12", "--wait", "20"},
                      world.env());
    ASSERT_TRUE(show.waitForOutput("AdrList_Show: 0\n", std::chrono::seconds(15))) << show.output();
    ASSERT_TRUE(world.waitForOwner("zu_Rerozez.kv_Post.ADRCENTER", true));
    const std::string key = world.simLastInstanceKey();
    world.simPostPick(key, "3,5,8");
    // The printed line names the id list as posted. The JSON that follows holds the database path
    // with each backslash doubled by JSON and doubled again in this C++ literal.
    ASSERT_TRUE(show.waitForOutput("TakeData(2) ids 3,5,8: ", std::chrono::seconds(10)))
        << show.output();
    EXPECT_NE(show.output().find("\"databasePath\":\"C:\\\\Daten\\\\Bau.KV3DB\""),
              std::string::npos);
    world.simPostClosed(key);    // LOADER is no office client: nothing arrives, show waits on
    world.simPostPick(key, "");  // no ids: no TakeData
    // SIGTERM ends the waiting client. The output is then checked for a TakeData line with an
    // empty id list, which neither of the last two posts may have produced.
    show.signal(SIGTERM);
    show.wait(std::chrono::seconds(5));
    EXPECT_EQ(show.output().find("TakeData(2) ids :"), std::string::npos);
}

}  // namespace
}  // namespace adr::test
