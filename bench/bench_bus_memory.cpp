// The server's resident memory after 1,000 create/release cycles against
// its memory after the first. Prints both and their ratio (target <= 1.2).

#include <fstream>
#include <sstream>

#include "automation/adr_list_client.h"
#include "bench_bus_world.h"

namespace {

long vmRssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void cycle(sdbus::IConnection& c) {
    adr::bus::AdrListObject o(c);
    o.set("ModulKennung", sdbus::Variant(std::string("BENCH")));
    o.set("DataBasePath", sdbus::Variant(std::string("C:\\Daten\\ADRESSEN.KV3DB")));
    o.advise("/sink");
}  // released here

}  // namespace

int main() {
    adr::bench::BusWorld world(false);
    // One object stays all along: the server ends with its last object.
    adr::bus::AdrListObject keep(*world.connection);
    cycle(*world.connection);
    const long first = vmRssKb(world.serverPid());
    for (int i = 0; i < 1000; ++i) cycle(*world.connection);
    keep.get("ModulKennung");  // every release has been handled
    const long after = vmRssKb(world.serverPid());
    std::cout << "VmRSS after 1 cycle      " << first << " kB\n"
              << "VmRSS after 1,000 cycles " << after << " kB\n";
    return adr::bench::report("memory after 1,000 / after 1", double(after) / double(first), 1.2);
}
