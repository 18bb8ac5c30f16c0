#include "runtime/translator.h"

#include "text/error.h"

namespace adr {

std::unique_ptr<TranslatorComponent> createTranslatorComponent(ProcessState& st) {
    std::unique_ptr<TranslatorComponent> t;
    if (st.messages.translatorFactory) t = st.messages.translatorFactory(st);
    if (!t)
        throw Error(err::kCannotCreateObject,
                    Text(u"CreateObject - <") + kTranslatorProgId + u"> - schlug fehl");
    return t;
}

}  // namespace adr
