#pragma once
// The message loop and the mouse pointer.

#include <vector>

namespace adr {

namespace pointer {
inline constexpr int kDefault = 0;
inline constexpr int kHourglass = 11;
}  // namespace pointer

class MessageLoop {
  public:
    virtual ~MessageLoop() = default;
    // Runs pending work once, so that incoming calls and events can run inside a wait.
    virtual void pump() = 0;
};

class NullMessageLoop : public MessageLoop {
  public:
    void pump() override {}
};

class Screen {
  public:
    virtual ~Screen() = default;
    virtual int pointer() const = 0;
    virtual void setPointer(int code) = 0;
};

// Records the pointer, and every pointer it was set to.
class RecordingScreen : public Screen {
  public:
    int pointer() const override { return pointer_; }
    void setPointer(int code) override {
        pointer_ = code;
        history_.push_back(code);
    }
    const std::vector<int>& history() const { return history_; }

  private:
    int pointer_ = pointer::kDefault;
    std::vector<int> history_;
};

}  // namespace adr
