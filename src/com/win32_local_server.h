#pragma once
// A local COM server: the apartment of the process, one class object for a
// class, the message loop, and the process's end after its last object and
// lock. No Windows header here: the COM types are only declared.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

struct _GUID;
struct ITypeInfo;

namespace adr::com {

// The single-threaded apartment of the calling thread, for its lifetime.
class ComApartment {
  public:
    ComApartment();  // throws Error when COM cannot start
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

// The count that keeps the server process: an object holds it from its
// making to its last release.
class ServerHold {
  public:
    virtual ~ServerHold() = default;
    virtual void hold() = 0;
    virtual void letGo() = 0;
};

// Makes an object and hands out its interface iid; an HRESULT.
using ObjectMaker = std::function<long(ServerHold& hold, const _GUID& iid, void** out)>;

// Serves the class until its last object and lock are gone, or until no
// client came within idleTimeout. Call inside a ComApartment.
void runLocalServer(const _GUID& clsid, const ObjectMaker& make,
                    std::chrono::milliseconds idleTimeout);

// The type information of a GUID (an interface or a class) in the type
// library that is resource 1 of the running program. The caller releases it.
ITypeInfo* ownTypeInfo(const _GUID& guid);

// What registration writes for a local server, below HKEY_CLASSES_ROOT.
struct ServerRegistration {
    const wchar_t* progId;
    const _GUID* clsid;
    const _GUID* libid;
    unsigned short major, minor;  // the type library's version
};
// Writes the ProgID, the class with its LocalServer32 (the program given)
// and the type library with its interfaces; again, it writes the same.
void registerLocalServer(const ServerRegistration& r, const std::filesystem::path& program);
// Removes what registerLocalServer wrote; what is missing already is no fault.
void unregisterLocalServer(const ServerRegistration& r);

}  // namespace adr::com
