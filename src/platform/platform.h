#pragma once
// The operating-system facilities one process uses, handed to every routine
// that needs them. Tests build their own with fakes for the user interface and
// the clock and real files in a temporary folder.

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process_launcher.h"
#include "platform/profile.h"
#include "platform/screen.h"
#include "platform/shell_file_operation.h"
#include "platform/url_opener.h"
#include "platform/user_interface.h"

namespace adr {

struct Platform {
    Environment& env;
    FileSystem& fs;
    Profile& profile;
    UserInterface& ui;
    Clock& clock;
    ProcessLauncher& launcher;
    MessageLoop& loop;
    Screen& screen;
    Clipboard& clipboard;
    UrlOpener& urlOpener;
    Shell& shell;
};

}  // namespace adr
