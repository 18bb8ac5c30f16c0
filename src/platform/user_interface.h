#pragma once
// Message boxes and questions with the platform's styles and answer codes.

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

class UserInterface {
  public:
    virtual ~UserInterface() = default;
    // Shows the box and waits for the answer.
    virtual int messageBox(TextView text, TextView title, int style) = 0;
    // Whether anybody can see what is shown (a progress meter stays silent otherwise).
    virtual bool visible() const = 0;
};

}  // namespace adr
