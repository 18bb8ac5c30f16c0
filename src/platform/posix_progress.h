#pragma once
// Progress windows on the host: a bar on a terminal, redrawn in place, and a
// zenity progress dialog on a desktop. Both redraw only when something
// changed, so a caller may report every block of a copy.

#include <cstdio>
#include <memory>
#include <string>

#include "platform/user_interface.h"

namespace adr {

// A bar on out (a terminal). When in is a terminal too, a line typed there
// that starts with "a" or "c" cancels.
std::unique_ptr<ProgressWindow> terminalProgress(std::FILE* in, std::FILE* out, TextView title,
                                                 TextView text);

// "zenity --progress" fed through its standard input; its Cancel button
// cancels. nullptr when zenity (a full path) cannot be started. A dialog
// that ends without its Cancel (no display after all) cancels nothing: the
// operation goes on unseen.
std::unique_ptr<ProgressWindow> zenityProgress(const std::string& zenity, TextView title,
                                               TextView text);

}  // namespace adr
