#pragma once
// The suite's post office kv_Post: short messages between the suite's programs.
// Every post-office object of every process receives every message and hands it
// to its receiver with the arguments as sent; the receiver filters for itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "text/text.h"
#include "text/variant.h"

namespace adr {

// The fifteen arguments of PostSend, in order. Arguments 2, 5, 10, 11 and 12
// travel to the receivers; 14 is the answer the post office writes back.
struct PostMessage {
    int32_t arg1 = 0;
    Text sender;         // 2: sender key
    int32_t postId = 0;  // 3: the client's PostID
    int32_t arg4 = 0;    // 4: 21 towards the address list, else 0
    Text target;         // 5: target key or topic
    int32_t arg6 = 0;
    int32_t arg7 = 1;
    int32_t arg8 = 0;
    int16_t arg9 = 0;
    Text parameter;  // 10: parameter text; received: the addressed InstanceKey
    Text idList;     // 11: received: the id list
    // 12: message keyword or value; nullopt when the sender left it out.
    std::optional<Variant> value;
    int32_t arg13 = 0;
    bool answer = false;  // 14: written by the post office
    bool arg15 = true;

    // The message keyword: argument 12 as text, empty when left out.
    Text keyword() const { return value ? value->toText() : Text(); }
};

// Senders and targets the automation server and the address list use.
namespace post {
inline constexpr char16_t kAdrBridge[] = u"ADRBRIDGE";
inline constexpr char16_t kAdrCenter[] = u"ADRCENTER";
inline constexpr char16_t kIfRunning[] = u"IF_RUNNING";
inline constexpr char16_t kStartShow[] = u"STARTSHOW";
inline constexpr char16_t kClose[] = u"CLOSE";
inline constexpr char16_t kCloseAll[] = u"CLOSEALL";
inline constexpr int32_t kToAdrCenter = 21;
}  // namespace post

class PostOffice {
  public:
    using Receiver = std::function<void(PostMessage&)>;
    virtual ~PostOffice() = default;

    // Hands the message over and returns. For "IF_RUNNING" the answer (argument
    // 14) is True when the program named by the target says it runs. Throws
    // Error when the message cannot be handed over.
    virtual void PostSend(PostMessage& message) = 0;
    // The PostReceive event: called on the owner's thread for every message.
    // An empty receiver disconnects the event.
    virtual void setReceiver(Receiver receiver) = 0;
};

// Makes a new post-office object; nullptr (or an Error) when none can be made.
using PostOfficeFactory = std::function<std::unique_ptr<PostOffice>()>;

}  // namespace adr
