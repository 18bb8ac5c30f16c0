#pragma once
// Files and folders, addressed by Windows-form paths ("C:\Daten\ADRESSEN.KV3DB",
// "\\server\share\x"); the implementation maps them onto the host.
// Every failing call throws Error with the platform's number (53 file not found,
// 76 path not found, 70 permission denied, 75 path/file access error, 58 exists).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/error.h"
#include "text/text.h"

namespace adr {

namespace attr {
inline constexpr uint32_t kReadOnly = 1;
inline constexpr uint32_t kHidden = 2;
inline constexpr uint32_t kSystem = 4;
inline constexpr uint32_t kDirectory = 16;
inline constexpr uint32_t kArchive = 32;
inline constexpr uint32_t kNormal = 128;
// A link: removing it removes the link, not what it leads to.
inline constexpr uint32_t kReparsePoint = 1024;
}  // namespace attr

// Results of driveType, as the platform numbers them.
enum class DriveType { Unknown = 0, NoRoot = 1, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5 };

// Shared locks exclude an exclusive one; an exclusive lock excludes every other.
enum class LockMode { Shared, Exclusive };
// Whether lockFile waits for a lock that another holds.
enum class LockWait { No, UntilFree };

namespace err {
// lockFile: another holds the file exclusively (as Windows refuses a file
// another has locked).
inline constexpr int32_t kLockedByOther = kPermissionDenied;
// lockFile: an exclusive lock was asked while others hold shared ones.
inline constexpr int32_t kOpenByOthers = kFileAlreadyOpen;
}  // namespace err

// A lock taken by FileSystem::lockFile, held until it is destroyed.
class FileLock {
  public:
    virtual ~FileLock() = default;
    // Lets go of the lock and removes the file when nobody else holds a lock
    // on it, as the last user of a Jet lock file removes it. The lock is gone
    // afterwards whether the file was removed or not. Never throws.
    virtual void releaseAndRemoveIfLast() noexcept = 0;
};

// What the file at a path is now: two stamps of one path differ once the
// file was written or replaced in between.
struct FileStamp {
    int64_t length = 0;
    int64_t modifiedNs = 0;  // time of last change
    uint64_t device = 0, id = 0;
    bool operator==(const FileStamp&) const = default;
};

// Told the bytes copied so far and the total after every block; answering
// false cancels the copy.
using CopyProgress = std::function<bool(int64_t done, int64_t total)>;

// A file read in blocks from its start.
class InputFile {
  public:
    virtual ~InputFile() = default;
    // The length when it was opened.
    virtual int64_t length() const = 0;
    // Reads up to n bytes; fewer only at the end of the file, 0 there.
    virtual size_t read(char* buffer, size_t n) = 0;
    // Throws Error 75 when the path no longer holds the file as it was
    // opened: written, grown or shrunk, replaced or removed since.
    virtual void checkUnchanged() = 0;
};

// A file written whole: the bytes go to a scratch file beside the target
// (hidden, in the same folder), which commit puts in the target's place in one
// step. Destroyed without commit it removes the scratch file, and the target
// stays as it was. Scratch files are named after their target, within the
// folder's name limit whatever the target's name, and a copy to a target
// removes the scratch files that killed copies to it left behind (never
// those of copies still at work).
class OutputFile {
  public:
    virtual ~OutputFile() = default;
    virtual void write(const char* data, size_t n) = 0;
    // The length of the scratch file as the disk has it.
    virtual int64_t length() = 0;
    // Refuses what createOutput refuses, when it came about meanwhile; a
    // failed commit leaves the target as it was.
    virtual void commit() = 0;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // The host path a Windows-form path stands for. A host path ("/x/y") stays
    // as it is (backslashes become slashes); a missing component is looked up
    // without regard to letter case. Never throws.
    virtual std::filesystem::path hostPath(TextView path) const = 0;

    virtual int64_t fileLength(TextView path) = 0;
    virtual uint32_t attributes(TextView path) = 0;
    // Follows a link; throws as attributes does.
    virtual FileStamp stamp(TextView path) = 0;
    // Names (not paths) of the entries matching a pattern with * and ?, whose
    // attributes fit the mask (0 = ordinary files only, as Dir() lists them).
    virtual std::vector<Text> list(TextView pattern, uint32_t mask = 0) = 0;
    // For a drive ("K:") or a path on it; Remote when it lies on a network file system.
    virtual DriveType driveType(TextView root) = 0;
    virtual Text currentDirectory() = 0;

    virtual std::string readFile(TextView path) = 0;
    // Replaces the file whole: a failed write leaves the old file as it was, and
    // no file of the write's own stays behind. The replacement keeps the old
    // file's permissions. A file this user may not write is refused with 70,
    // as Windows refuses a read-only file; one without any write bit is
    // refused to root too. Its scratch file is a copy's (see OutputFile), so
    // eight writes at once to one file are the most (70 for a ninth).
    virtual void writeFileAtomic(TextView path, std::string_view bytes) = 0;
    // The same in two steps through one fixed scratch file, for a caller that
    // serialises its writers: a writer killed half-way then leaves at most that
    // one file, which the next write removes. writeReplacement writes the
    // scratch file afresh (whatever lay there is removed first, a link is
    // never followed), on disk on return; replaceFile puts it in the place of
    // path in one step. Each refuses what writeFileAtomic refuses and leaves
    // the old file as it was on failure; a failed replaceFile removes the
    // scratch file.
    virtual void writeReplacement(TextView path, TextView scratch, std::string_view bytes) = 0;
    virtual void replaceFile(TextView path, TextView scratch) = 0;
    // Appends, creating the file when missing; truncate empties it first.
    virtual void appendFile(TextView path, std::string_view bytes, bool truncate = false) = 0;
    // Copies a file whole: the copy is written beside the target (in a scratch
    // file as an OutputFile's) and put in its place in one step, so a failed
    // or cancelled copy leaves the old target (or none) as it was. The copy
    // keeps the source's permissions and time of last change. Refuses an
    // existing target without overwrite (58), a folder on either side (75), a
    // target this user may not write, a file onto itself and a target that
    // eight other copies are writing at once (70). A source that changed
    // while it was copied fails the copy with 75: a copy is never a mix of two
    // states. progress hears of every block; when it answers false the copy
    // stops with err::kUserInterrupt.
    virtual void copyFile(TextView from, TextView to, bool overwrite,
                          const CopyProgress& progress = {}) = 0;
    virtual std::unique_ptr<InputFile> openInput(TextView path) = 0;
    // Refuses what copyFile refuses of a target.
    virtual std::unique_ptr<OutputFile> createOutput(TextView path, bool overwrite) = 0;
    // A link is removed itself, whatever it leads to.
    virtual void removeFile(TextView path) = 0;
    virtual void rename(TextView from, TextView to) = 0;
    virtual void createDirectory(TextView path) = 0;
    // Removes an empty folder.
    virtual void removeDirectory(TextView path) = 0;
    // Moves a file or folder into the desktop's trash, from where the user
    // can restore it. When the trash cannot take it the call throws and
    // nothing is deleted.
    virtual void moveToTrash(TextView path) = 0;

    // Locks the file at path for as long as the returned lock lives. Every lock
    // counts by itself: two locks of one process exclude each other as those
    // of two processes do. A missing file is made empty; a file of another
    // user's that this one may only read is locked all the same; a link in
    // its place is never followed. When the file was removed by a holder's
    // releaseAndRemoveIfLast meanwhile, the lock is taken on the one made anew.
    // LockWait::No never waits: a lock another holds fails the call with
    // err::kLockedByOther (70) when another holds it exclusively, or with
    // err::kOpenByOthers (55) when Exclusive was asked and others hold it
    // shared. LockWait::UntilFree waits until the lock can be had (for short
    // holds, such as a writer's read-modify-write). A file that cannot be
    // made or opened (a read-only or missing folder, no access, a link, folder
    // or other non-file in its place) fails with 76 for a missing folder and
    // 75 otherwise, never 70, naming the file.
    virtual std::unique_ptr<FileLock> lockFile(TextView path, LockMode mode,
                                               LockWait wait = LockWait::No) = 0;
};

}  // namespace adr
