#include "messages/translate.h"

namespace adr {

Text TRT(ProcessState& st, TextView text) {
    if (!st.messages.translator) return Text(text);
    return st.messages.translator(text);
}

}  // namespace adr
