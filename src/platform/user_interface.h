#pragma once
// Message boxes and questions with the platform's styles and answer codes,
// progress windows and the beep.

#include <memory>

#include "text/text.h"

namespace adr {

namespace mb {
// Buttons
inline constexpr int kOkOnly = 0;
inline constexpr int kOkCancel = 1;
inline constexpr int kYesNo = 4;
inline constexpr int kRetryCancel = 5;
// Icons and modality, added to the buttons
inline constexpr int kCritical = 16;
inline constexpr int kQuestion = 32;
inline constexpr int kExclamation = 48;
inline constexpr int kInformation = 64;
inline constexpr int kSystemModal = 4096;
// Answers
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kRetry = 4;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;

inline int buttons(int style) {
    return style & 0xF;
}
}  // namespace mb

// How far a long operation has come, shown until the window is destroyed.
class ProgressWindow {
  public:
    virtual ~ProgressWindow() = default;
    // percent from 0 to 100; a non-empty text replaces the line that says what
    // is being done. Answers false once the user has asked to cancel, and on
    // every later call. Never throws.
    virtual bool update(int percent, TextView text = {}) = 0;
};

class UserInterface {
  public:
    virtual ~UserInterface() = default;
    // Shows the box and waits for the answer.
    virtual int messageBox(TextView text, TextView title, int style) = 0;
    // Whether anybody can see what is shown (a progress meter stays silent otherwise).
    virtual bool visible() const = 0;
    // Opens a progress window at 0 percent; nullptr when progress is shown
    // nowhere. Never throws.
    virtual std::unique_ptr<ProgressWindow> showProgress(TextView title, TextView text) = 0;
    // A tone of hz for ms milliseconds, or what stands for it. Never throws.
    virtual void beep(int hz, int ms) = 0;
};

}  // namespace adr
