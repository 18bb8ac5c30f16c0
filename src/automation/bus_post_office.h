#pragma once
// The post office on the session bus. Every message is the signal
// zu_Rerozez.kv_Post.Post on /zu_Rerozez/kv_Post with the fifteen arguments
// (isiisiiinssvibb); every post-office object of every process receives every
// signal. "IF_RUNNING" asks the owner of zu_Rerozez.kv_Post.<target> with
// IfRunning() and waits one second at most for the answer.

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "runtime/post_office.h"

namespace adr::bus {

class Apartment;
class BusPostOffice;

// Keeps the owner of a post-office object alive while a message is handed to
// it; returns nullptr when the owner takes no more messages.
using DeliveryGuard = std::function<std::shared_ptr<void>()>;

// One per connection: the object the signals come from and the one
// subscription that feeds every post-office object of the process.
//
// With an apartment, every post-office object gets its messages one after
// the other in work of its own, so a receiver that waits (TakeData) delays
// neither the other receivers nor anything else; "IF_RUNNING" steps aside
// while it waits for its answer. A receiver that defers the end of its
// handling (Apartment::defer) gets its next message only once that has run.
class BusPostHub {
  public:
    // ifRunning: when set, the process answers IfRunning() on the post-office
    // object; it owns the name kPostNamePrefix + its key itself.
    explicit BusPostHub(sdbus::IConnection& connection, std::function<bool()> ifRunning = {},
                        Apartment* apartment = nullptr);
    ~BusPostHub();
    BusPostHub(const BusPostHub&) = delete;
    BusPostHub& operator=(const BusPostHub&) = delete;

    // lane: the apartment lane the office's messages are handed over in.
    std::unique_ptr<PostOffice> makeOffice(DeliveryGuard guard = {}, uint64_t lane = 0);
    PostOfficeFactory factory() {
        return [this] { return makeOffice(); };
    }

    // Sends the message; for "IF_RUNNING" first asks the target for argument 14.
    void send(PostMessage& m);
    // True when the owner of kPostNamePrefix + key answers IfRunning() with true in time.
    bool askIfRunning(TextView key);

    std::chrono::milliseconds ifRunningTimeout{1000};

    // Messages one receiver may have waiting; past it the oldest is dropped.
    size_t maxWaitingMessages = 1000;

  private:
    friend class BusPostOffice;
    void onSignal(sdbus::Message& signal);
    // Hands the waiting messages of one office to its receiver, in order.
    void drain(uint64_t office);
    static void deliver(BusPostOffice& office, const PostMessage& message);

    sdbus::IConnection& connection_;
    Apartment* apartment_;
    std::unique_ptr<sdbus::IObject> object_;
    // The program asked last, kept for the next "IF_RUNNING" (most ask one).
    std::string askedName_;
    std::shared_ptr<sdbus::IProxy> asked_;
    sdbus::Slot match_;
    std::map<uint64_t, BusPostOffice*> offices_;
    uint64_t nextOffice_ = 1;
};

class BusPostOffice : public PostOffice {
  public:
    BusPostOffice(BusPostHub& hub, DeliveryGuard guard, uint64_t lane);
    ~BusPostOffice() override;
    void PostSend(PostMessage& m) override { hub_.send(m); }
    void setReceiver(Receiver r) override { receiver_ = std::move(r); }

  private:
    friend class BusPostHub;
    BusPostHub& hub_;
    uint64_t id_;
    DeliveryGuard guard_;
    uint64_t lane_;
    Receiver receiver_;
    std::deque<PostMessage> inbox_;
    bool draining_ = false;
};

// Reads the fifteen arguments of a Post signal (or method call carrying them).
PostMessage readPostMessage(sdbus::Message& m);
void writePostMessage(sdbus::Message& m, const PostMessage& p);

// Whether a key can be part of a bus name.
bool validPostKey(TextView key);

}  // namespace adr::bus
