#include "files/server_routes.h"

namespace adr {

ServerFileRoutes* serverFileRoutes(ProcessState&) {
    // The server file store is not built yet: every caller runs its local route.
    return nullptr;
}

}  // namespace adr
