#pragma once
// The shell's file operation: copy, move, delete or rename one or many files
// and folders in one call, as the Windows shell's SHFileOperation does it.
//
// Lists are NUL-separated entries ended by two NULs; a single trailing NUL
// before them is allowed, an empty entry anywhere else is refused. Source
// entries may hold "*" and "?" in their last part (files and folders that
// match, hidden ones too). Several sources (or a wildcard) with one target
// go into that folder, made when missing; with kMultiDestFiles the i-th
// target is the i-th source's target. A target that is an existing folder
// (or ends in "\") takes the sources into it; otherwise it names the copy.
//
// Return codes (the shell's numbers; never 7, which callers take for success):
//   0      done, or cancelled: then fAnyOperationsAborted is set (the user
//          cancelled the progress window, or answered No to a question)
//   2      a source (or a wildcard) matches nothing
//   3      a folder on the way is missing
//   5      access denied
//   112    the disk is full
//   183    rename onto a name that exists
//   0x71   source and target are the same file
//   0x72   fewer targets than sources, or several sources to rename
//   0x73   rename into another folder
//   0x74   a drive's or share's root as the source of a move, rename or delete
//   0x76   a folder copied or moved into itself
//   0x7A   more targets than sources
//   0x7C   an invalid list: none, an empty entry, a wildcard outside the last
//          part, an unknown operation, no target for a copy, move or rename
//   0x7E   a folder onto an existing file
//   0x80   a file onto an existing folder
//   0x402  any other failure (an input/output error, a folder that holds
//          itself through a link)
// The first failure ends the operation; what was done before it stays done.
// A file is never left half-copied: each copy appears whole or not at all.

#include <cstdint>

#include "text/text.h"

namespace adr {

// Operations (wFunc).
namespace fo {
inline constexpr uint32_t kMove = 1;
inline constexpr uint32_t kCopy = 2;
inline constexpr uint32_t kDelete = 3;
inline constexpr uint32_t kRename = 4;
}  // namespace fo

// Flags (fFlags).
namespace fof {
inline constexpr uint16_t kMultiDestFiles = 0x1;
inline constexpr uint16_t kSilent = 0x4;           // no progress window
inline constexpr uint16_t kNoConfirmation = 0x10;  // Yes to every question
inline constexpr uint16_t kAllowUndo = 0x40;       // delete into the trash
inline constexpr uint16_t kNoConfirmMkdir = 0x200;
inline constexpr uint16_t kNoErrorUi = 0x400;
}  // namespace fof

// Return codes (see above).
namespace de {
inline constexpr int32_t kFileNotFound = 2;
inline constexpr int32_t kPathNotFound = 3;
inline constexpr int32_t kAccessDenied = 5;
inline constexpr int32_t kDiskFull = 112;
inline constexpr int32_t kAlreadyExists = 183;
inline constexpr int32_t kSameFile = 0x71;
inline constexpr int32_t kManySourcesOneDest = 0x72;
inline constexpr int32_t kDifferentDir = 0x73;
inline constexpr int32_t kRootDir = 0x74;
inline constexpr int32_t kDestSubtree = 0x76;
inline constexpr int32_t kManyDest = 0x7A;
inline constexpr int32_t kInvalidFiles = 0x7C;
inline constexpr int32_t kFolderDestIsFile = 0x7E;
inline constexpr int32_t kFileDestIsFolder = 0x80;
inline constexpr int32_t kUnknown = 0x402;
}  // namespace de

struct ShellFileRequest {
    int64_t hwnd = 0;  // owner window; none on this host
    uint32_t wFunc = 0;
    Text pFrom;  // NUL-separated, ended by two NULs
    Text pTo;
    uint16_t fFlags = 0;
    bool fAnyOperationsAborted = false;  // out
};

class Shell {
  public:
    virtual ~Shell() = default;
    // Carries out the request; never throws. Questions, error boxes (unless
    // kNoErrorUi) and the progress window (unless kSilent) go to the user.
    virtual int32_t fileOperation(ShellFileRequest& request) = 0;
};

}  // namespace adr
