#pragma once
// The pointer has no host counterpart without a window, so it is recorded.

#include "platform/screen.h"

namespace adr {

class PosixScreen : public Screen {
  public:
    int pointer() const override { return pointer_; }
    void setPointer(int code) override { pointer_ = code; }

  private:
    int pointer_ = pointer::kDefault;
};

}  // namespace adr
