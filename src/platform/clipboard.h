#pragma once
// The desktop clipboard, as far as the system uses it: emptied, and given
// one text.

#include "text/text.h"

namespace adr {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Leaves the clipboard empty. Throws Error 521 when it cannot be reached.
    virtual void clear() = 0;
    // Puts text on the clipboard as its whole content. Throws Error 521 when
    // it cannot be reached.
    virtual void setText(TextView text) = 0;
};

}  // namespace adr
