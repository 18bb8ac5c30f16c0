#pragma once
// The shell's file operation carried out through the file system and the
// user interface facilities: every file step goes through FileSystem (so a
// test can fail any of them), every question, error box and progress window
// through UserInterface. Its texts are the shell's own, German and not
// translated, as the Windows shell speaks the system's language.

#include "platform/file_system.h"
#include "platform/shell_file_operation.h"
#include "platform/user_interface.h"

namespace adr {

class FileSystemShell : public Shell {
  public:
    FileSystemShell(FileSystem& fs, UserInterface& ui) : fs_(fs), ui_(ui) {}
    int32_t fileOperation(ShellFileRequest& request) override;

  private:
    FileSystem& fs_;
    UserInterface& ui_;
};

}  // namespace adr
