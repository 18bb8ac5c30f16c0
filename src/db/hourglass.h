#pragma once
// Remembers the screen's mouse pointer and puts it back on every way out.

#include "platform/screen.h"

namespace adr {

class PointerGuard {
  public:
    explicit PointerGuard(Screen& s) : screen_(s), saved_(s.pointer()) {}
    ~PointerGuard() { screen_.setPointer(saved_); }
    PointerGuard(const PointerGuard&) = delete;
    PointerGuard& operator=(const PointerGuard&) = delete;

    void showHourglass() { screen_.setPointer(pointer::kHourglass); }

  private:
    Screen& screen_;
    int saved_;
};

}  // namespace adr
