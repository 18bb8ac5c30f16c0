#pragma once
// The progress meter of an upgrade: nothing is shown until the upgrade
// changes something, and a meter that cannot be made shows nothing.

#include <memory>

#include "runtime/meter.h"
#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

class UpgradeMeter {
  public:
    explicit UpgradeMeter(ProcessState& st) : st_(st) {}
    ~UpgradeMeter();
    UpgradeMeter(const UpgradeMeter&) = delete;
    UpgradeMeter& operator=(const UpgradeMeter&) = delete;

    // Shows title and text (a new text starts the meter afresh) at percent.
    void show(TextView title, TextView text, float percent);
    void update(float percent);

  private:
    ProcessState& st_;
    std::unique_ptr<Meter> meter_;
    bool failed_ = false;
    Text text_;
    int lastPercent_ = -1;
};

}  // namespace adr
