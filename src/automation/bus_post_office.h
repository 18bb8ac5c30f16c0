#pragma once
// The post office on the session bus. Every message is the signal
// zu_Rerozez.kv_Post.Post on /zu_Rerozez/kv_Post with the fifteen arguments
// (isiisiiinssvibb); every post-office object of every process receives every
// signal. "IF_RUNNING" asks the owner of zu_Rerozez.kv_Post.<target> with
// IfRunning() and waits one second at most for the answer.

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/post_office.h"

namespace adr::bus {

class BusPostOffice;

// One per connection: the object the signals come from and the one
// subscription that feeds every post-office object of the process.
class BusPostHub {
  public:
    // ifRunning: when set, the process answers IfRunning() on the post-office
    // object; it owns the name kPostNamePrefix + its key itself.
    explicit BusPostHub(sdbus::IConnection& connection, std::function<bool()> ifRunning = {});
    ~BusPostHub();
    BusPostHub(const BusPostHub&) = delete;
    BusPostHub& operator=(const BusPostHub&) = delete;

    std::unique_ptr<PostOffice> makeOffice();
    PostOfficeFactory factory() {
        return [this] { return makeOffice(); };
    }

    // Sends the message; for "IF_RUNNING" first asks the target for argument 14.
    void send(PostMessage& m);
    // True when the owner of kPostNamePrefix + key answers IfRunning() with true in time.
    bool askIfRunning(TextView key);

    std::chrono::milliseconds ifRunningTimeout{1000};

  private:
    friend class BusPostOffice;
    void onSignal(sdbus::Message& signal);

    sdbus::IConnection& connection_;
    std::unique_ptr<sdbus::IObject> object_;
    sdbus::Slot match_;
    std::vector<BusPostOffice*> offices_;
};

class BusPostOffice : public PostOffice {
  public:
    explicit BusPostOffice(BusPostHub& hub);
    ~BusPostOffice() override;
    void PostSend(PostMessage& m) override { hub_.send(m); }
    void setReceiver(Receiver r) override { receiver_ = std::move(r); }

  private:
    friend class BusPostHub;
    BusPostHub& hub_;
    Receiver receiver_;
};

// Reads the fifteen arguments of a Post signal (or method call carrying them).
PostMessage readPostMessage(sdbus::Message& m);
void writePostMessage(sdbus::Message& m, const PostMessage& p);

// Whether a key can be part of a bus name.
bool validPostKey(TextView key);

}  // namespace adr::bus
