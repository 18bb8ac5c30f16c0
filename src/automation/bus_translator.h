#pragma once
// The suite's translation component "kv_Translate.cls_Trans" on the session
// bus. A program that offers it owns the bus name kv_Translate.cls_Trans (or
// can be activated for it) and serves, on /kv_Translate/cls_Trans, interface
// kv_Translate._cls_Trans:
//   property TransKZ n                   the user's language number
//   GetTrt(s sText, s sLanguage, s sApplication, b bDontAdd,
//          av, av, av, s sCustomerKey) -> (s result, s sText, s sLanguage,
//          s sApplication)              the three av are always left out
//   CloseTrtGlobal()
// TRT takes it when the name has an owner or can be activated at the time
// of its first translation; otherwise (the default) it reads the language
// database itself.

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/environment.h"
#include "runtime/process_state.h"
#include "runtime/translator.h"

namespace adr::bus {

inline constexpr char kTranslatorName[] = "kv_Translate.cls_Trans";
inline constexpr char kTranslatorPath[] = "/kv_Translate/cls_Trans";
inline constexpr char kTranslatorInterface[] = "kv_Translate._cls_Trans";

class Apartment;

class BusTranslator : public TranslatorComponent {
  public:
    // connection: kept alive as long as the translator when it is owned.
    BusTranslator(std::shared_ptr<sdbus::IConnection> connection, Apartment* apartment,
                  std::chrono::milliseconds timeout);
    void TransKZ(int16_t language) override;
    Text GetTrt(Text& sText, Text& sLanguage, Text& sApplication, bool bDontAdd,
                TextView sCustomerKey) override;
    void CloseTrtGlobal() override;

  private:
    sdbus::MethodReply call(const sdbus::MethodCall& call);

    std::shared_ptr<sdbus::IConnection> connection_;
    Apartment* apartment_;
    std::chrono::milliseconds timeout_;
    std::unique_ptr<sdbus::IProxy> proxy_;
};

// Whether kv_Translate.cls_Trans has an owner or can be activated.
bool translatorOffered(sdbus::IConnection& connection, Apartment* apartment = nullptr);

// The factory for MessageState::translatorFactory. ADRBRIDGE_TRANSLATOR=none
// never asks the bus; ADRBRIDGE_TRANSLATOR_TIMEOUT_MS bounds each call (5000).
// connection: the process's own (the server's, with its apartment), or
// nullptr to open the session bus on first need.
std::function<std::unique_ptr<TranslatorComponent>(ProcessState&)> busTranslatorFactory(
    sdbus::IConnection* connection = nullptr, Apartment* apartment = nullptr);

}  // namespace adr::bus
