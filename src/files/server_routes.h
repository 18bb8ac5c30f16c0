#pragma once
// The server's side of the file services. In server mode copies, stored
// files and deletes of the suite's data files go to the database server
// instead of the disk (files/server_store.h).

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

class ServerFileRoutes {
  public:
    virtual ~ServerFileRoutes() = default;
    // The shared engine's structure copy inside the server, by the two file
    // names without extension; true when it succeeded.
    virtual bool copyStructure(TextView fromName, TextView toName) = 0;
    // The store's routines take their texts by reference, as the callers
    // pass their own variables: what a routine writes there, they see.
    // True when the server file store handled the copy; a temporary target
    // that is no copy comes back cleared.
    virtual bool UFileCopy_4SQL(Text& sSource, Text& sTarget) = 0;
    // Stores a template in the server's template store under fileName.
    virtual void Server_StoreVorlage(Text& sSource, Text& fileName) = 0;
    // True when the store held the file and removed it.
    virtual bool ServerFileDelete(Text& sPath) = 0;
    // The default engine's one-text server operation: removes the
    // server-side temporary object of a ".TMP" path.
    virtual void removeTemporaryObject(TextView path) = 0;
};

// The routes of this process; nullptr outside server mode.
ServerFileRoutes* serverFileRoutes(ProcessState& st);

}  // namespace adr
