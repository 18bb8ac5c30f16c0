/*
 * Starts the clsAdrList local server inside a single-threaded apartment, reads its two settings
 * from the environment, and registers or unregisters it under one fixed registration record.
 * runComServer loads the interface and class type information once, before the loop starts. Each
 * object the class object makes then gets a context holding the shared process state, the
 * upgrades, that type information, the sink limit and the server hold.
 */
#include "com/win32_com_server.h"

#include "com/win32_adr_list_object.h"
#include "com/win32_com_ref.h"
#include "com/win32_local_server.h"
#include "server/server_settings.h"

#include <windows.h>

#include <oleauto.h>

#include "kv_AdrBridge.h"

namespace adr::com {

namespace {

// One record shared by register and unregister, so both touch the same ProgID, class, library and
// version 1.0.
const ServerRegistration kRegistration{L"kv_AdrBridge.clsAdrList", &CLSID_clsAdrList,
                                       &LIBID_kv_AdrBridge, 1, 0};

}  // namespace

ComServerSettings ComServerSettings::fromEnvironment(const Environment& env) {
    ComServerSettings s;
    s.idleTimeout = msSetting(env, "ADRBRIDGE_SERVER_IDLE_MS", s.idleTimeout);
    s.maxSinksPerObject = countSetting(env, "ADRBRIDGE_MAX_SINKS_PER_OBJECT", s.maxSinksPerObject);
    return s;
}

int runComServer(ProcessState& st, DatabaseUpgrades& upgrades, const ComServerSettings& settings) {
    ComApartment apartment;
    // The lambda below passes only the raw pointers, so ownership stays with these ComRefs until
    // runLocalServer returns.
    ComRef<ITypeInfo> interfaceInfo{ownTypeInfo(IID__clsAdrList)};
    ComRef<ITypeInfo> classInfo{ownTypeInfo(CLSID_clsAdrList)};
    runLocalServer(
        CLSID_clsAdrList,
        [&](ServerHold& hold, const GUID& iid, void** out) {
            ObjectContext context{
                st, upgrades, interfaceInfo.p, classInfo.p, settings.maxSinksPerObject, hold};
            return createAdrListObject(context, iid, out);
        },
        settings.idleTimeout);
    return 0;
}

void registerComServer(const std::filesystem::path& program) {
    registerLocalServer(kRegistration, program);
}

void unregisterComServer() {
    unregisterLocalServer(kRegistration);
}

}  // namespace adr::com
