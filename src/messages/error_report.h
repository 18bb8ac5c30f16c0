#pragma once
// Error reporting through the error dialog, and the message-box conventions
// every routine follows.

#include <cstdint>
#include <optional>

#include "runtime/process_state.h"
#include "text/error.h"

namespace adr {

// Shows the pending error (may be empty) with text and title and returns the
// answer: 4 retry, 2 cancel, 0 when the dialog could not be shown. A text the
// user cancelled last time answers 2 without being shown again. A non-zero
// errNo becomes the pending error's number (with its standard description).
int32_t ShowError(ProcessState& st, std::optional<Error>& pending, TextView text, TextView title,
                  bool noVisibleNextMsg = false, int32_t errNo = 0);

// The kinds of box of the conventions; error reports go through ShowError.
enum class BoxKind {
    Message,             // system-modal + information, text and title through TRT
    Question,            // Yes/No, text and title through TRT
    TranslationFailure,  // system-modal + exclamation, title "function TRT", untranslated
    Developer,           // system-modal, title "bIstEntwicklung", untranslated German
};

// Shows one box by the conventions and returns the answer. extraStyle is added
// to the kind's style (an icon for a question, say). An empty title stays empty
// for messages and questions; TranslationFailure and Developer use their fixed
// title when none is given.
int ShowBox(ProcessState& st, BoxKind kind, TextView text, TextView title = {}, int extraStyle = 0);

// Message to the user: system-modal, information icon, text through TRT.
int ShowUserMessage(ProcessState& st, TextView text, TextView title = {});
// Yes/No question, text through TRT; true when the answer is Yes (6).
bool AskUserYesNo(ProcessState& st, TextView text, TextView title = {}, int extraStyle = 0);

}  // namespace adr
