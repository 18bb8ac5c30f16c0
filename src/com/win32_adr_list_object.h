#pragma once
// The COM object clsAdrList: one ClsAdrList behind the dual interface
// _clsAdrList, with the connection point of its events __clsAdrList. No
// Windows header here: the COM types are only declared.

#include <cstddef>

#include "com/win32_local_server.h"
#include "runtime/process_state.h"
#include "upgrade/database_upgrades.h"

struct _GUID;
struct ITypeInfo;

namespace adr::com {

// What every object of the server shares; each object keeps a copy.
struct ObjectContext {
    ProcessState& st;
    DatabaseUpgrades& upgrades;
    ITypeInfo* interfaceInfo;  // _clsAdrList
    ITypeInfo* classInfo;      // the coclass clsAdrList
    size_t maxSinks;
    // Held from the object's making to its last release.
    ServerHold& hold;
};

// Makes an object and hands out its interface iid; an HRESULT.
long createAdrListObject(const ObjectContext& context, const _GUID& iid, void** out);

}  // namespace adr::com
