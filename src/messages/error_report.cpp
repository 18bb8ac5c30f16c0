#include "messages/error_report.h"

#include "messages/translate.h"
#include "runtime/error_dialog.h"

namespace adr {

int32_t ShowError(ProcessState& st, std::optional<Error>& pending, TextView text, TextView title,
                  bool noVisibleNextMsg, int32_t errNo) {
    Text& suppressed = st.messages.suppressedErrorText;
    if (!text.empty() && text == suppressed) return mb::kCancel;
    int32_t answer = 0;
    skip([&] {
        if (errNo != 0) pending = Error(errNo);
    });
    skip([&] {
        auto dialog = createErrorDialog(st);
        if (noVisibleNextMsg) dialog->NoVisibleNextMsg = true;
        answer = dialog->EMW(pending, text, title);
    });
    skip([&] {
        if (answer == mb::kCancel)
            suppressed = Text(text);
        else
            suppressed.clear();
    });
    return answer;
}

int ShowBox(ProcessState& st, BoxKind kind, TextView text, TextView title, int extraStyle) {
    UserInterface& ui = st.platform.ui;
    switch (kind) {
        case BoxKind::Message:
            return ui.messageBox(TRT(st, text), title.empty() ? Text() : TRT(st, title),
                                 mb::kSystemModal + mb::kInformation + extraStyle);
        case BoxKind::Question:
            return ui.messageBox(TRT(st, text), title.empty() ? Text() : TRT(st, title),
                                 mb::kYesNo + extraStyle);
        case BoxKind::TranslationFailure:
            return ui.messageBox(text, title.empty() ? TextView(u"function TRT") : title,
                                 mb::kSystemModal + mb::kExclamation + extraStyle);
        case BoxKind::Developer:
            return ui.messageBox(text, title.empty() ? TextView(u"bIstEntwicklung") : title,
                                 mb::kSystemModal + extraStyle);
    }
    return 0;
}

int ShowUserMessage(ProcessState& st, TextView text, TextView title) {
    return ShowBox(st, BoxKind::Message, text, title);
}

bool AskUserYesNo(ProcessState& st, TextView text, TextView title, int extraStyle) {
    return ShowBox(st, BoxKind::Question, text, title, extraStyle) == mb::kYes;
}

}  // namespace adr
