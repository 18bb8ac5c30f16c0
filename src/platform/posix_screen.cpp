#include "platform/posix_screen.h"

#include <unistd.h>

namespace adr {

void PosixScreen::beep(int, int) {
    if (::isatty(STDERR_FILENO)) {
        const ssize_t n = ::write(STDERR_FILENO, "\a", 1);
        (void)n;
    }
}

}  // namespace adr
