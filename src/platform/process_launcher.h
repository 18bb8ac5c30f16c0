#pragma once
// Starting another program with a Windows-style command line.

#include "text/text.h"

namespace adr {

class ProcessLauncher {
  public:
    virtual ~ProcessLauncher() = default;
    // Splits the command line into the program (mapped onto the host) and its
    // arguments by the Windows rules and starts it detached. Throws Error 53
    // when the program is missing, 70 when it cannot be run.
    virtual void start(TextView commandLine) = 0;
};

}  // namespace adr
