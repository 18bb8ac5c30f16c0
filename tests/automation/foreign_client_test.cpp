// Clients this project did not write: Python's dbus module, gdbus and
// dbus-monitor see the contract as documented.

#include "automation/adr_list_client.h"
#include "automation/bus_names.h"
#include "automation/bus_post_office.h"
#include "bus_world.h"

namespace adr::test {
namespace {

const char* kPythonDriver = R"(
import sys, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
factory = dbus.Interface(bus.get_object('kv_AdrBridge.clsAdrList', '/kv_AdrBridge/clsAdrList'),
                         'kv_AdrBridge.ClassFactory')
path = factory.CreateInstance()
obj = bus.get_object('kv_AdrBridge.clsAdrList', path)
o = dbus.Interface(obj, 'kv_AdrBridge._clsAdrList')
props = dbus.Interface(obj, 'org.freedesktop.DBus.Properties')
I = 'kv_AdrBridge._clsAdrList'
props.Set(I, 'ModulKennung', dbus.String('KOSTEN'))
props.Set(I, 'DataBasePath', dbus.String('C:\\Daten\\Bau.KV3DB'))
props.Set(I, 'DBChangeAllowed', dbus.Boolean(True))
props.Set(I, 'iFlexViewMode_Wanted', dbus.Int16(-2))
props.Set(I, 'ISBID_Wanted', dbus.Int32(77))
props.Set(I, 'ObjectKey', dbus.String('schl\u00fcssel'))
props.Set(I, 'PostID', dbus.Int32(17))
props.Set(I, 'sVerazovAdaParameter', dbus.String('p'))
for name in ['ModulKennung', 'DataBasePath', 'DBChangeAllowed', 'iFlexViewMode_Wanted',
             'ISBID_Wanted', 'ObjectKey', 'PostID', 'sVerazovAdaParameter']:
    print('get', name, repr(props.Get(I, name)))
r = o.AdrList_Show([dbus.Int32(5, variant_level=1)], [], [], [], signature='avavavav')
print('show', int(r[0]), [int(v) for v in r[1]], len(r[2]), len(r[3]), len(r[4]))
print('refresh', o.AdrList_Refresh('p', ['x'], signature='sav'))
print('clip', o.CallBack_AdrToClip(1, '1,2', [], signature='isav'))
print('mail', o.CallBack_SendMail('1,2', [], [], signature='savav'))
o.AdrList_Close()
o.AdrList_CloseAll()
print('postid', int(props.Get(I, 'PostID')))
info = o.GetTypeInfo()
print('members', len(info), info[0][0], info[0][1], hex(info[0][2]), int(info[0][3]))
print('show-info', [tuple(str(x) if i < 2 else int(x) for i, x in enumerate(m)) for m in info if m[0] == 'AdrList_Show'])
print('ids', sorted((str(k), str(v)) for k, v in o.GetInterfaceIds().items()))
o.Release()
print('done')
)";

TEST(ForeignClients, PythonDbusDrivesEveryKindOfMember) {
    BusWorld world;
    world.dir.write("driver.py", kPythonDriver);
    const auto r = runProgram(
        {"/usr/bin/python3", (world.dir / "driver.py").string(), world.address()}, world.env());
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string& out = r.output;
    for (const char* expected :
         {"get ModulKennung dbus.String('KOSTEN', variant_level=1)",
          "get DataBasePath dbus.String('C:\\\\Daten\\\\Bau.KV3DB', variant_level=1)",
          "get DBChangeAllowed dbus.Boolean(True, variant_level=1)",
          "get iFlexViewMode_Wanted dbus.Int16(-2, variant_level=1)",
          "get ISBID_Wanted dbus.Int32(77, variant_level=1)",
          "get ObjectKey dbus.String('schl\xc3\xbcssel', variant_level=1)",
          "get PostID dbus.Int32(17, variant_level=1)",
          "get sVerazovAdaParameter dbus.String('p', variant_level=1)", "show 0 [5] 0 0 0",
          "refresh (dbus.String('p'), dbus.Array([dbus.String('x', variant_level=1)], "
          "signature=dbus.Signature('v')))",
          "clip (dbus.Boolean(False), dbus.Int32(1), dbus.String('1,2'), dbus.Array([], "
          "signature=dbus.Signature('v')))",
          "mail (dbus.Boolean(False), dbus.String('1,2'), dbus.Array([], "
          "signature=dbus.Signature('v')), dbus.Array([], signature=dbus.Signature('v')))",
          "postid 17", "members 23 ModulKennung propput 0x68030007 7",
          "show-info [('AdrList_Show', 'method', 1610809355, 26)]",
          "ids [('__clsAdrList', '{1E8992D6-C0B3-4DD0-A76E-AD7A5D492CA1}'), ('_clsAdrList', "
          "'{80B8F071-EFA2-42D9-9572-4FB892AA6214}'), ('clsAdrList', "
          "'{00DB19EA-3059-4CBD-BD42-231380E0C99C}'), ('kv_AdrBridge', "
          "'{32C347E3-AF08-4454-895B-73E93E4A83CA}')]",
          "done"}) {
        EXPECT_NE(out.find(expected), std::string::npos) << "missing: " << expected << "\n" << out;
    }
}

TEST(ForeignClients, GdbusSeesTheInterfaceAndCallsTheFactory) {
    BusWorld world;
    auto c = world.connect();
    bus::AdrListObject object(*c);
    const auto intro = runProgram({"gdbus", "introspect", "--address", world.address(), "--dest",
                                   bus::kServerName, "--object-path", object.path()},
                                  world.env());
    ASSERT_EQ(intro.status, 0) << intro.output;
    for (const char* expected :
         {"interface kv_AdrBridge._clsAdrList", "AdrList_Show(in  av lAdrID,", "out i result,",
          "AdrList_Refresh(in  s sDataBasePath,", "CallBack_SendMail(in  s sIdList,",
          "Advise(in  o sink,", "Release();", "GetTypeInfo(out a(ssii) members);",
          "readwrite s ModulKennung", "readwrite b DBChangeAllowed",
          "readwrite n iFlexViewMode_Wanted", "readwrite i ISBID_Wanted", "readwrite i PostID"}) {
        EXPECT_NE(intro.output.find(expected), std::string::npos) << "missing: " << expected << "\n"
                                                                  << intro.output;
    }
    // A gdbus call is a client of its own: its object ends with its connection.
    const auto create = runProgram(
        {"gdbus", "call", "--address", world.address(), "--dest", bus::kServerName, "--object-path",
         bus::kFactoryPath, "--method", "kv_AdrBridge.ClassFactory.CreateInstance"},
        world.env());
    ASSERT_EQ(create.status, 0) << create.output;
    EXPECT_EQ(create.output.rfind("(objectpath '/kv_AdrBridge/clsAdrList/o", 0), 0u)
        << create.output;
    const auto put = runProgram(
        {"gdbus", "call", "--address", world.address(), "--dest", bus::kServerName, "--object-path",
         object.path(), "--method", "org.freedesktop.DBus.Properties.Set", bus::kObjectInterface,
         "ObjectKey", "<'von gdbus'>"},
        world.env());
    // The object belongs to the connection that made it: gdbus is refused.
    EXPECT_NE(put.status, 0) << put.output;
    EXPECT_NE(put.output.find("org.freedesktop.DBus.Error.AccessDenied"), std::string::npos)
        << put.output;
    EXPECT_EQ(object.get("ObjectKey").get<std::string>(), "");
}

TEST(ForeignClients, DbusMonitorWatchesThePostOffice) {
    BusWorld world;
    ChildProcess monitor({"dbus-monitor", "--address", world.address(),
                          "type='signal',interface='zu_Rerozez.kv_Post'"},
                         world.env());
    auto c = world.connect();
    bus::AdrListObject object(*c);
    object.set("PostID", sdbus::Variant(int32_t{4711}));
    // The monitor is ready at some point after it started: post until it shows.
    ASSERT_TRUE(eventually([&] {
        object.call("AdrList_CloseAll");
        return monitor.output().find("\"CLOSEALL\"") != std::string::npos;
    })) << monitor.output();
    const std::string out = monitor.output();
    EXPECT_NE(out.find("path=/zu_Rerozez/kv_Post; interface=zu_Rerozez.kv_Post; member=Post"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("string \"ADRBRIDGE\""), std::string::npos);
    EXPECT_NE(out.find("int32 4711"), std::string::npos);
    EXPECT_NE(out.find("variant       string \"CLOSEALL\""), std::string::npos) << out;

    // A left-out argument 12 travels as a variant holding an empty array of variants.
    bus::BusPostHub hub(*c);
    auto office = hub.makeOffice();
    PostMessage m;
    m.sender = u"TEST";
    m.target = u"LEFT_OUT";
    office->PostSend(m);
    ASSERT_TRUE(monitor.waitForOutput("\"LEFT_OUT\"", std::chrono::seconds(10)));
    const std::string after = monitor.output().substr(monitor.output().find("\"LEFT_OUT\""));
    EXPECT_NE(after.find("variant       array ["), std::string::npos) << after;
}

}  // namespace
}  // namespace adr::test
