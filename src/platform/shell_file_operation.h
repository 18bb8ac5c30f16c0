#pragma once
// The shell's file operation: copy, move, delete or rename one or many files
// and folders in one call, as the Windows shell's SHFileOperation does it.
//
// Lists are NUL-separated entries ended by two NULs; a single trailing NUL
// before them is allowed, an empty entry anywhere else is refused. Source
// entries may hold "*" and "?" in their last part (files and folders that
// match, hidden ones too; only files with kFilesOnly). Every source is looked
// for before anything is done.
//
// Targets of a copy or move: without kMultiDestFiles only the first counts;
// several sources (or a wildcard) go into it as a folder (made when missing,
// 0x7C when it is a file), one source goes into an existing folder (or one
// given with a trailing "") and otherwise takes the target's name. With
// kMultiDestFiles and as many targets as sources (or one source), the i-th
// target is the name of the i-th source's copy, even when it is an existing
// folder (a folder merges into it, a file there is 0x80; a wildcard's matches
// go into it); with counts that differ, the i-th source goes into the i-th
// target as a folder, targets left over are ignored, and sources left over
// end the operation with 0x72 once the others are done. A folder merged into
// an existing one replaces files of the same name (after the question).
// A rename onto an existing file replaces it (after the question).
//
// A move is whole or undone: a folder that cannot be renamed in one step
// (another file system) is moved piece by piece, links as links, never what
// they lead to; a failure puts back what was moved and removes what was
// made, and the sources copied are removed only after the whole folder
// arrived. A read-only file is replaced like any other once agreed to.
//
// Return codes (the shell's numbers; never 7, which callers take for success):
//   0      done, or cancelled: then fAnyOperationsAborted is set (the user
//          cancelled the progress window, or answered No to a question);
//          also a move of no sources and a delete whose wildcards match
//          nothing
//   2      a source (or a copy's or move's wildcard) matches nothing
//   3      a folder on the way is missing
//   5      access denied
//   87     an unknown operation
//   112    the disk is full
//   183    a folder renamed onto a name that exists
//   0x71   a file copied or moved onto itself
//   0x72   more sources than targets with kMultiDestFiles (after the paired
//          ones are done), several sources to rename, or none
//   0x73   rename into another folder, or to no name
//   0x74   a drive's or share's root as the source of a move, rename or delete
//   0x76   a folder copied or moved into itself
//   0x7C   an invalid list: an empty entry, a wildcard outside the last part,
//          no target for a copy or move, several sources onto one file, a
//          deleted name in a folder that is not there, no source to copy or
//          delete
//   0x7D   a folder copied or moved onto itself (kMultiDestFiles)
//   0x7E   a folder onto an existing file
//   0x80   a file onto an existing folder
//   0x402  any other failure (an input/output error, a folder that holds
//          itself through a link)
// The first failure ends the operation; what was done before it stays done,
// except the parts of a folder move. A file is never left half-copied: each
// copy appears whole or not at all.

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
inline constexpr uint16_t kFilesOnly = 0x80;       // wildcards match files only
inline constexpr uint16_t kAllowUndo = 0x40;       // delete into the trash
inline constexpr uint16_t kNoConfirmMkdir = 0x200;
inline constexpr uint16_t kNoErrorUi = 0x400;
}  // namespace fof

// Return codes (see above).
namespace de {
inline constexpr int32_t kFileNotFound = 2;
inline constexpr int32_t kPathNotFound = 3;
inline constexpr int32_t kAccessDenied = 5;
inline constexpr int32_t kInvalidParameter = 87;
inline constexpr int32_t kDiskFull = 112;
inline constexpr int32_t kAlreadyExists = 183;
inline constexpr int32_t kSameFile = 0x71;
inline constexpr int32_t kManySourcesOneDest = 0x72;
inline constexpr int32_t kDifferentDir = 0x73;
inline constexpr int32_t kRootDir = 0x74;
inline constexpr int32_t kDestSubtree = 0x76;
inline constexpr int32_t kInvalidFiles = 0x7C;
inline constexpr int32_t kDestSameTree = 0x7D;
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
