#pragma once
// Running one bus connection's work on the calling thread.

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <functional>

#include "platform/screen.h"

namespace adr::bus {

// Processes incoming calls and signals until done() answers true (checked
// after each piece of work) or maxWait has passed. True when done.
bool runLoop(sdbus::IConnection& connection, const std::function<bool()>& done,
             std::chrono::milliseconds maxWait);

// The message loop of a process whose work arrives on one bus connection:
// pump() runs what is pending once. Inside a call or signal handler the bus
// allows no nested processing, and pump() then does nothing.
class BusMessageLoop : public MessageLoop {
  public:
    explicit BusMessageLoop(sdbus::IConnection& connection) : connection_(connection) {}
    void pump() override;

  private:
    sdbus::IConnection& connection_;
};

}  // namespace adr::bus
