/*
 * Reaches the suite's translation component over the session bus. The factory decides for each
 * process state whether to use it: unless ADRBRIDGE_TRANSLATOR is none, it takes the given
 * connection or opens a session bus, asks the bus daemon through translatorOffered whether the
 * name is owned or can be activated, and only then builds a BusTranslator. Each translator method
 * builds a call on the proxy and sends it through call, which bounds it by the configured timeout
 * and turns any bus error into an automation error.
 */
#include "automation/bus_translator.h"

#include <algorithm>

#include "automation/apartment.h"
#include "automation/bus_values.h"
#include "text/convert.h"
#include "text/error.h"
#include "text/number.h"

namespace adr::bus {
namespace {

constexpr char kBusName[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";

// Reads the timeout for each call in milliseconds; a value that is not numeric or lies outside 1
// to 600000 gives 5000. "250" gives 250 ms, "0.5" and "700000" give 5000, and "2.7" is truncated
// to 2 ms.
std::chrono::milliseconds timeoutSetting(const Environment& env) {
    const Text t = fromUtf8(env.getOr("ADRBRIDGE_TRANSLATOR_TIMEOUT_MS", ""));
    if (!isNumeric(t)) return std::chrono::milliseconds(5000);
    const double ms = val(t);
    if (ms < 1 || ms > 600000) return std::chrono::milliseconds(5000);
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

}  // namespace

// Asks the bus daemon first whether the name has an owner and, only if not, whether it is among
// the activatable names; each call has five seconds, and a bus error from either goes to the
// caller.
bool translatorOffered(sdbus::IConnection& connection, Apartment* apartment) {
    auto bus = sdbus::createProxy(connection, kBusName, kBusPath);
    const auto timeout = std::chrono::seconds(5);
    auto hasOwner = bus->createMethodCall(kBusName, "NameHasOwner");
    hasOwner << std::string(kTranslatorName);
    bool owned = false;
    auto ownerReply = callStepAside(apartment, *bus, hasOwner, timeout);
    ownerReply >> owned;
    if (owned) return true;
    std::vector<std::string> activatable;
    auto listReply = callStepAside(
        apartment, *bus, bus->createMethodCall(kBusName, "ListActivatableNames"), timeout);
    listReply >> activatable;
    return std::find(activatable.begin(), activatable.end(), kTranslatorName) != activatable.end();
}

BusTranslator::BusTranslator(std::shared_ptr<sdbus::IConnection> connection, Apartment* apartment,
                             std::chrono::milliseconds timeout)
    : connection_(std::move(connection)), apartment_(apartment), timeout_(timeout) {
    proxy_ = sdbus::createProxy(*connection_, kTranslatorName, kTranslatorPath);
}

// Every translator call passes here: a bus error becomes kInvalidProcedureCall, with "name:
// message" as description and the translator's bus name as source.
sdbus::MethodReply BusTranslator::call(const sdbus::MethodCall& c) {
    try {
        return callStepAside(apartment_, *proxy_, c, timeout_);
    } catch (const sdbus::Error& e) {
        throw Error(err::kInvalidProcedureCall, fromUtf8(e.getName() + ": " + e.getMessage()),
                    fromUtf8(kTranslatorName));
    }
}

void BusTranslator::TransKZ(int16_t language) {
    // The language is a property, so it is set through the standard Properties interface; the
    // int16_t gives the variant the signature "n".
    auto c = proxy_->createMethodCall("org.freedesktop.DBus.Properties", "Set");
    c << std::string(kTranslatorInterface) << std::string("TransKZ") << sdbus::Variant(language);
    call(c);
}

Text BusTranslator::GetTrt(Text& sText, Text& sLanguage, Text& sApplication, bool bDontAdd,
                           TextView sCustomerKey) {
    auto c = proxy_->createMethodCall(kTranslatorInterface, "GetTrt");
    // The three av arguments go as empty arrays, the left-out form; the reply's first value is the
    // result, and the other three replace the caller's in-out texts in order.
    c << toUtf8(sText) << toUtf8(sLanguage) << toUtf8(sApplication) << bDontAdd << Optional{}
      << Optional{} << Optional{} << toUtf8(sCustomerKey);
    auto reply = call(c);
    std::string result, text, language, application;
    reply >> result >> text >> language >> application;
    sText = fromUtf8(text);
    sLanguage = fromUtf8(language);
    sApplication = fromUtf8(application);
    return fromUtf8(result);
}

void BusTranslator::CloseTrtGlobal() {
    call(proxy_->createMethodCall(kTranslatorInterface, "CloseTrtGlobal"));
}

std::function<std::unique_ptr<TranslatorComponent>(ProcessState&)> busTranslatorFactory(
    sdbus::IConnection* connection, Apartment* apartment) {
    return [connection, apartment](ProcessState& st) -> std::unique_ptr<TranslatorComponent> {
        const Environment& env = st.platform.env;
        // With "none" the factory stops here, before any bus is touched.
        if (env.getOr("ADRBRIDGE_TRANSLATOR", "bus") == "none") return nullptr;
        try {
            // Not owned: the process's connection outlives its state.
            std::shared_ptr<sdbus::IConnection> bus =
                connection
                    ? std::shared_ptr<sdbus::IConnection>(connection, [](auto*) {})
                    : std::shared_ptr<sdbus::IConnection>(sdbus::createSessionBusConnection());
            // A translator that is neither owned nor activatable gives nullptr, as does any bus
            // error in this block, such as having no session bus to open.
            if (!translatorOffered(*bus, apartment)) return nullptr;
            return std::make_unique<BusTranslator>(bus, apartment, timeoutSetting(env));
        } catch (const sdbus::Error&) {
            return nullptr;  // no session bus
        }
    };
}

}  // namespace adr::bus
