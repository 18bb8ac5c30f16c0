#include "automation/adr_list_client.h"

#include "automation/adr_list_adaptor.h"
#include "automation/bus_names.h"
#include "automation/bus_values.h"

namespace adr::bus {

AdrListObject::AdrListObject(sdbus::IConnection& connection) : connection_(connection) {
    auto factory = sdbus::createProxy(connection_, kServerName, kFactoryPath);
    sdbus::ObjectPath path;
    factory->callMethod("CreateInstance").onInterface(kFactoryInterface).storeResultsTo(path);
    path_ = path;
    proxy_ = sdbus::createProxy(connection_, kServerName, path_);
}

AdrListObject::~AdrListObject() {
    try {
        release();
    } catch (...) {
    }
}

void AdrListObject::set(const std::string& property, const sdbus::Variant& value) {
    proxy_->setProperty(property).onInterface(kObjectInterface).toValue(value);
}

sdbus::Variant AdrListObject::get(const std::string& property) {
    return proxy_->getProperty(property).onInterface(kObjectInterface);
}

int32_t AdrListObject::show(std::optional<int32_t> adrId) {
    Optional id, none;
    if (adrId) id.emplace_back(*adrId);
    auto call = proxy_->createMethodCall(kObjectInterface, "AdrList_Show");
    call << id << none << none << none;
    auto reply = proxy_->callMethod(call);
    int32_t result = 0;
    reply >> result;
    return result;
}

void AdrListObject::call(const std::string& member) {
    proxy_->callMethod(member).onInterface(kObjectInterface);
}

namespace {
constexpr uint64_t kCallbackTimeoutUs = 600ULL * 1000 * 1000;
}  // namespace

bool AdrListObject::adrToClip(int32_t& lMode, std::string& sIdList) {
    auto call = proxy_->createMethodCall(kObjectInterface, "CallBack_AdrToClip");
    call << lMode << sIdList << Optional{};
    auto reply = proxy_->callMethod(call, kCallbackTimeoutUs);
    bool result = false;
    Optional sD;
    reply >> result >> lMode >> sIdList >> sD;
    return result;
}

bool AdrListObject::sendMail(std::string& sIdList, std::optional<std::string>& mails) {
    auto call = proxy_->createMethodCall(kObjectInterface, "CallBack_SendMail");
    Optional back;
    if (mails) back.emplace_back(*mails);
    call << sIdList << back << Optional{};
    auto reply = proxy_->callMethod(call, kCallbackTimeoutUs);
    bool result = false;
    Optional mailsBack, sD;
    reply >> result >> sIdList >> mailsBack >> sD;
    if (mails) mails = mailsBack.empty() ? std::string() : mailsBack[0].get<std::string>();
    return result;
}

uint32_t AdrListObject::advise(const std::string& sinkPath) {
    uint32_t cookie = 0;
    proxy_->callMethod("Advise")
        .onInterface(kObjectInterface)
        .withArguments(sdbus::ObjectPath(sinkPath))
        .storeResultsTo(cookie);
    return cookie;
}

void AdrListObject::unadvise(uint32_t cookie) {
    proxy_->callMethod("Unadvise").onInterface(kObjectInterface).withArguments(cookie);
}

void AdrListObject::release() {
    if (released_) return;
    released_ = true;
    proxy_->callMethod("Release").onInterface(kObjectInterface);
}

ServerWatch::ServerWatch(sdbus::IConnection& connection) {
    match_ = connection.addMatch(
        std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                    "member='NameOwnerChanged',arg0='") +
            kServerName + "'",
        [this](sdbus::Message& m) {
            try {
                std::string name, oldOwner, newOwner;
                m >> name >> oldOwner >> newOwner;
                // A new owner is another server, which does not know our objects.
                if (name == kServerName && !oldOwner.empty()) gone_ = true;
            } catch (...) {
            }
        });
}

TakeDataSinkObject::TakeDataSinkObject(sdbus::IConnection& connection, std::string path,
                                       Handler handler)
    : path_(std::move(path)), handler_(std::move(handler)) {
    object_ = sdbus::createObject(connection, path_);
    object_->registerMethod(kEventInterface, "TakeData", "i", {"eCLIP_StorageArea"}, "i",
                            {"eCLIP_StorageArea"}, [this](sdbus::MethodCall call) {
                                guarded([&] {
                                    int32_t area = 0;
                                    call >> area;
                                    handler_(area);
                                    auto reply = call.createReply();
                                    reply << area;
                                    reply.send();
                                });
                            });
    object_->finishRegistration();
}

}  // namespace adr::bus
