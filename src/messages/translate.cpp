#include "messages/translate.h"

namespace adr {

Text TRT(ProcessState& st, TextView text) {
    if (!st.messages.translation) return Text(text);
    Text language, application;
    return st.messages.translation->TRT(text, language, application, false, {}, 0);
}

Text TRT(ProcessState& st, TextView sText, Text& sLanguage, Text& sApplication, bool bDontAdd,
         TextView sCustomerText, int32_t lCustomerNo) {
    if (!st.messages.translation) return Text(sText);
    return st.messages.translation->TRT(sText, sLanguage, sApplication, bDontAdd, sCustomerText,
                                        lCustomerNo);
}

void TrtClose(ProcessState& st, bool bCloseTranslator) {
    if (st.messages.translation) st.messages.translation->TrtClose(bCloseTranslator);
}

bool AlwaysAddText(ProcessState& st) {
    return st.messages.translation && st.messages.translation->AlwaysAddText();
}

}  // namespace adr
