#include "files/server_routes.h"

#include "config/server_mode.h"
#include "db/connection.h"
#include "files/server_store.h"
#include "text/error.h"

namespace adr {

namespace {

class StoreRoutes : public ServerFileRoutes {
  public:
    explicit StoreRoutes(ProcessState& st) : st_(st) {}

    bool copyStructure(TextView fromName, TextView toName) override {
        bool done = false;
        skip([&] { done = SharedEngine(st_).copyStructure(fromName, toName); });
        return done;
    }
    bool UFileCopy_4SQL(Text& sSource, Text& sTarget) override {
        return adr::UFileCopy_4SQL(st_, sSource, sTarget);
    }
    // The template copies made by a copy are those of bills of quantities.
    void Server_StoreVorlage(Text& sSource, Text& fileName) override {
        adr::Server_StoreVorlage(st_, sSource, u"LV", fileName);
    }
    bool ServerFileDelete(Text& sPath) override { return adr::ServerFileDelete(st_, sPath); }
    void removeTemporaryObject(TextView path) override {
        skip([&] { SharedEngine(st_).removeTemporaryObject(path); });
    }

  private:
    ProcessState& st_;
};

}  // namespace

ServerFileRoutes* serverFileRoutes(ProcessState& st) {
    if (!IsServerMode(st)) return nullptr;
    if (!st.files.serverRoutes) st.files.serverRoutes = std::make_shared<StoreRoutes>(st);
    return st.files.serverRoutes.get();
}

}  // namespace adr
