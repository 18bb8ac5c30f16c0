#pragma once
// A clock that only moves when told to or when something sleeps on it.

#include "platform/clock.h"

namespace adr::test {

class FakeClock : public Clock {
  public:
    explicit FakeClock(double start = makeDate({2026, 12, 12, 10, 30, 15})) : now_(start) {}
    double now() const override { return now_; }
    void sleepMs(int ms) override {
        ++sleeps_;
        sleptMs_ += ms;
        now_ += ms / 86400000.0;
    }
    void set(double d) { now_ = d; }
    int sleeps() const { return sleeps_; }
    long sleptMs() const { return sleptMs_; }

  private:
    double now_;
    int sleeps_ = 0;
    long sleptMs_ = 0;
};

}  // namespace adr::test
