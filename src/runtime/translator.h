#pragma once
// The suite's translation component "kv_Translate.cls_Trans" as TRT uses it.
// It lies outside the system: a program may offer it (on the session bus, see
// src/automation/bus_translator.h); without one, TRT reads the language
// database itself.

#include <cstdint>
#include <memory>

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

inline constexpr char16_t kTranslatorProgId[] = u"kv_Translate.cls_Trans";

class TranslatorComponent {
  public:
    virtual ~TranslatorComponent() = default;
    // The user's language number.
    virtual void TransKZ(int16_t language) = 0;
    // The translation of sText. The component takes eight arguments in this
    // order: the text, the language, the program, the don't-add flag, three
    // that TRT always leaves out, and the customer key ("" or
    // "GETKUNDENTRT4GERMAN|<number>|<text>"); the first three are by
    // reference and may come back changed.
    virtual Text GetTrt(Text& sText, Text& sLanguage, Text& sApplication, bool bDontAdd,
                        TextView sCustomerKey) = 0;
    // Releases what the component holds for every program.
    virtual void CloseTrtGlobal() = 0;
};

// Creates the component through the state's factory. Throws Error 429 when
// there is none (no factory, or it has no component to give).
std::unique_ptr<TranslatorComponent> createTranslatorComponent(ProcessState& st);

}  // namespace adr
