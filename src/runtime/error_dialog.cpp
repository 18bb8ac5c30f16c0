#include "runtime/error_dialog.h"

#include "text/number.h"

namespace adr {

int32_t ErrorDialog::EMW(const std::optional<Error>& error, TextView text, TextView title) {
    Text body;
    if (error && error->number() != 0) {
        body = u"Fehler " + intToText(error->number());
        if (!error->description().empty()) body += u": " + error->description();
    }
    // Texts often start with a line feed of their own; one is enough.
    if (!text.empty()) {
        if (!body.empty() && text.front() != u'\n') body += u'\n';
        body += text;
    }
    if (NoVisibleNextMsg) body += u"\n\n(Folgemeldungen werden nicht angezeigt.)";
    const Text shownTitle = title.empty() ? Text(u"Fehler") : Text(title);
    return st_.platform.ui.messageBox(body, shownTitle,
                                      mb::kRetryCancel + mb::kCritical + mb::kSystemModal);
}

std::unique_ptr<ErrorDialog> createErrorDialog(ProcessState& st) {
    if (st.messages.errorDialogFactory) {
        auto d = st.messages.errorDialogFactory(st);
        if (!d) throw Error(err::kCannotCreateObject);
        return d;
    }
    return std::make_unique<ErrorDialog>(st);
}

}  // namespace adr
