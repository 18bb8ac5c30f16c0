#pragma once
// Time and waiting; tests use a fake so nothing sleeps for real.

#include "text/date.h"

namespace adr {

class Clock {
  public:
    virtual ~Clock() = default;
    // The local date and time as an automation date.
    virtual double now() const = 0;
    virtual void sleepMs(int ms) = 0;
};

class SystemClock : public Clock {
  public:
    double now() const override;
    void sleepMs(int ms) override;
};

}  // namespace adr
