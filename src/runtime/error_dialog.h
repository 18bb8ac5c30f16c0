#pragma once
// Our stand-in for the suite's error dialog: one object per report, a
// Retry/Cancel box on the user-interface facility, answering with the
// platform's codes (4 retry, 2 cancel).

#include <cstdint>
#include <memory>
#include <optional>

#include "runtime/process_state.h"
#include "text/error.h"

namespace adr {

class ErrorDialog {
  public:
    explicit ErrorDialog(ProcessState& st) : st_(st) {}
    virtual ~ErrorDialog() = default;

    // Set on request: the box tells the user that follow-up reports stay hidden.
    bool NoVisibleNextMsg = false;

    // Shows the error (number and description, when there is one), then the
    // text; title "Fehler" when empty. Returns the user's answer.
    virtual int32_t EMW(const std::optional<Error>& error, TextView text, TextView title);

  protected:
    ProcessState& st_;
};

// The dialog of one report, through the state's factory when one is set.
// Throws Error 429 when it cannot be created.
std::unique_ptr<ErrorDialog> createErrorDialog(ProcessState& st);

}  // namespace adr
