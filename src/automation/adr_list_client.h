#pragma once
// The client side of the automation server, as the command line, the tests
// and the benchmarks use it: an object made by the factory, its properties
// and members, and a sink object that receives TakeData.

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace adr::bus {

class AdrListObject {
  public:
    // Asks the factory for a new object (starting the server when it is registered).
    explicit AdrListObject(sdbus::IConnection& connection);
    // Releases the object unless that already happened; failures are ignored.
    ~AdrListObject();
    AdrListObject(const AdrListObject&) = delete;
    AdrListObject& operator=(const AdrListObject&) = delete;

    const std::string& path() const { return path_; }
    sdbus::IProxy& proxy() { return *proxy_; }

    void set(const std::string& property, const sdbus::Variant& value);
    sdbus::Variant get(const std::string& property);
    // AdrList_Show with lAdrID given or left out; the other arguments left out.
    int32_t show(std::optional<int32_t> adrId = std::nullopt);
    // A member without arguments and result (AdrList_Close, AdrList_CloseAll, ...).
    void call(const std::string& member);
    // The callbacks; their by-reference arguments come back changed. They may
    // wait for the user's answer to a box, so their calls wait long.
    bool adrToClip(int32_t& lMode, std::string& sIdList);
    // mails: when given, passed as vBack_EMailList and filled with the list.
    bool sendMail(std::string& sIdList, std::optional<std::string>& mails);
    uint32_t advise(const std::string& sinkPath);
    void unadvise(uint32_t cookie);
    void release();
    // Forgets the object without a call, for when its server has left the bus:
    // a call to the server's name would start a new server.
    void abandon() { released_ = true; }

  private:
    sdbus::IConnection& connection_;
    std::string path_;
    std::unique_ptr<sdbus::IProxy> proxy_;
    bool released_ = false;
};

// Notices when the server's bus name loses its owner (the server ended or
// died, or another took the name over), as the connection's processing
// delivers the bus's NameOwnerChanged.
// Made before the first call to the server, it misses no loss.
class ServerWatch {
  public:
    explicit ServerWatch(sdbus::IConnection& connection);
    bool gone() const { return gone_; }

  private:
    bool gone_ = false;
    sdbus::Slot match_;
};

// The client's TakeData handler on its own connection, interface kv_AdrBridge.__clsAdrList.
class TakeDataSinkObject {
  public:
    using Handler = std::function<void(int32_t& eCLIP_StorageArea)>;
    TakeDataSinkObject(sdbus::IConnection& connection, std::string path, Handler handler);
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    Handler handler_;
    std::unique_ptr<sdbus::IObject> object_;
};

}  // namespace adr::bus
