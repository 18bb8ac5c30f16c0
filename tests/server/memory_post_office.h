#pragma once
// A post office inside one process: every object made by the hub receives
// every delivered message; sent messages are recorded, and "IF_RUNNING" is
// answered with what the test says.

#include <algorithm>
#include <memory>
#include <vector>

#include "runtime/post_office.h"
#include "text/error.h"

namespace adr::test {

class MemoryPostHub {
  public:
    class Office : public PostOffice {
      public:
        explicit Office(MemoryPostHub& hub) : hub_(hub) { hub_.offices_.push_back(this); }
        ~Office() override { std::erase(hub_.offices_, this); }
        void PostSend(PostMessage& m) override {
            if (hub_.failSend) throw Error(5);
            if (m.keyword() == post::kIfRunning) m.answer = hub_.adrCenterRunning;
            hub_.sent.push_back(m);
        }
        void setReceiver(Receiver r) override { receiver_ = std::move(r); }

      private:
        friend class MemoryPostHub;
        MemoryPostHub& hub_;
        Receiver receiver_;
    };

    PostOfficeFactory factory() {
        return [this]() -> std::unique_ptr<PostOffice> {
            if (!canCreate) return nullptr;
            return std::make_unique<Office>(*this);
        };
    }

    // Hands a message to every connected object, as the bus would.
    void deliver(const PostMessage& m) {
        for (Office* o : std::vector<Office*>(offices_)) {
            PostMessage copy = m;
            if (o->receiver_) o->receiver_(copy);
        }
    }

    size_t connected() const {
        return std::count_if(offices_.begin(), offices_.end(),
                             [](Office* o) { return static_cast<bool>(o->receiver_); });
    }

    // Sent messages with this keyword in argument 12.
    std::vector<PostMessage> sentWith(TextView keyword) const {
        std::vector<PostMessage> out;
        for (const auto& m : sent)
            if (m.keyword() == keyword) out.push_back(m);
        return out;
    }

    std::vector<PostMessage> sent;
    bool adrCenterRunning = false;
    bool canCreate = true;
    bool failSend = false;

  private:
    std::vector<Office*> offices_;
};

}  // namespace adr::test
