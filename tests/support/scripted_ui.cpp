#include "support/scripted_ui.h"

namespace adr::test {

int ScriptedUi::messageBox(TextView text, TextView title, int style) {
    int a;
    if (!script_.empty()) {
        a = script_.front();
        script_.pop_front();
    } else {
        switch (mb::buttons(style)) {
            case mb::kYesNo:
                a = mb::kNo;
                break;
            case mb::kRetryCancel:
            case mb::kOkCancel:
                a = mb::kCancel;
                break;
            default:
                a = mb::kOk;
        }
    }
    shown_.push_back({Text(text), Text(title), style, a});
    return a;
}

}  // namespace adr::test
