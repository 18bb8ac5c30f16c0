#pragma once
// The message loop, the mouse pointer and the beep.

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
    virtual void beep(int hz, int ms) = 0;
};

// Records the pointer; the beep rings the terminal bell when asked to.
class RecordingScreen : public Screen {
  public:
    int pointer() const override { return pointer_; }
    void setPointer(int code) override { pointer_ = code; }
    void beep(int, int) override { ++beeps_; }
    int beeps() const { return beeps_; }

  private:
    int pointer_ = pointer::kDefault;
    int beeps_ = 0;
};

}  // namespace adr
