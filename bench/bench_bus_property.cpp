// A property get round trip against org.freedesktop.DBus.Peer.Ping on the
// same server. Prints both times and their ratio (target <= 1.5).

#include "automation/adr_list_client.h"
#include "automation/bus_names.h"
#include "bench_bus_world.h"

int main() {
    adr::bench::BusWorld world(false);
    adr::bus::AdrListObject object(*world.connection);
    object.set("ModulKennung", sdbus::Variant(std::string("BENCH")));
    auto& p = object.proxy();
    auto ping = [&] { p.callMethod("Ping").onInterface("org.freedesktop.DBus.Peer"); };
    auto get = [&] { (void)p.getProperty("ModulKennung").onInterface(adr::bus::kObjectInterface); };
    for (int i = 0; i < 500; ++i) ping(), get();  // warm up
    const double tPing = adr::bench::secondsPerCall(ping, 3000);
    const double tGet = adr::bench::secondsPerCall(get, 3000);
    std::cout << "Peer.Ping      " << tPing * 1e6 << " us\n"
              << "property get   " << tGet * 1e6 << " us\n";
    return adr::bench::report("property get / ping", tGet / tPing, 1.5);
}
