#pragma once
// Every user-visible text passes through TRT before it is shown. The work
// (the suite's translation component, else the language database) is a
// Translation that whoever owns the process puts on its state
// (db/language_translation.h); the layers below the database reach it here.
// Without one, texts pass unchanged.

#include <cstdint>

#include "runtime/process_state.h"
#include "text/text.h"

namespace adr {

class Translation {
  public:
    virtual ~Translation() = default;
    // The text in the user's language. sLanguage: a language number as text,
    // "" for the configured one; rewritten to the number used. sApplication:
    // the program recorded with new texts, "" for this one (written back).
    // Never throws.
    virtual Text TRT(TextView sText, Text& sLanguage, Text& sApplication, bool bDontAdd,
                     TextView sCustomerText, int32_t lCustomerNo) = 0;
    // Releases the language database and the engine's read locks, and the
    // translation component (after its CloseTrtGlobal when bCloseTranslator).
    virtual void TrtClose(bool bCloseTranslator) = 0;
    // Whether texts the language database lacks are collected.
    virtual bool AlwaysAddText() = 0;
};

// The text in the user's language; unchanged while no translation is installed.
Text TRT(ProcessState& st, TextView text);
Text TRT(ProcessState& st, TextView sText, Text& sLanguage, Text& sApplication,
         bool bDontAdd = false, TextView sCustomerText = {}, int32_t lCustomerNo = 0);
// Called when an automation object ends (and at the end of a program).
void TrtClose(ProcessState& st, bool bCloseTranslator);
bool AlwaysAddText(ProcessState& st);

}  // namespace adr
