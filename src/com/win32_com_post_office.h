#pragma once
// The post office as the suite's programs reach it: an object made by its
// ProgID and driven through IDispatch by its members' names (PostSend, the
// event PostReceive), so the suite's kv_Post and ours are used alike. No
// Windows header here.

#include <memory>

#include "platform/environment.h"
#include "runtime/post_office.h"

namespace adr::com {

inline constexpr char16_t kSuitePostProgId[] = u"zu_Rerozez.kv_Post";
inline constexpr char16_t kOwnPostProgId[] = u"AdrBridge.kv_Post";

// The post office to use: the ProgID in ADRBRIDGE_POST_PROGID when it is
// set, else the suite's when it is registered, else ours.
Text postOfficeProgId(const Environment& env);

class ComPostOffice : public PostOffice {
  public:
    // Makes the object and connects its event; throws Error when the ProgID
    // is not registered, its server does not start or has no PostReceive.
    // Call inside a single-threaded apartment; events come through its loop.
    explicit ComPostOffice(TextView progId);
    ~ComPostOffice() override;

    void PostSend(PostMessage& message) override;
    void setReceiver(Receiver receiver) override;
    // Answers "IF_RUNNING" for the key from now on (our post office's
    // PostRegister); throws Error where the post office has no such member.
    void registerKey(TextView key);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Makes a ComPostOffice of postOfficeProgId(env); throws Error as it does.
PostOfficeFactory comPostOfficeFactory(const Environment& env);

}  // namespace adr::com
