#pragma once
// Files and folders, addressed by Windows-form paths ("C:\Daten\ADRESSEN.KV3DB",
// "\\server\share\x"); the implementation maps them onto the host.
// Every failing call throws Error with the platform's number (53 file not found,
// 76 path not found, 70 permission denied, 75 path/file access error, 58 exists).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace adr {

namespace attr {
inline constexpr uint32_t kReadOnly = 1;
inline constexpr uint32_t kHidden = 2;
inline constexpr uint32_t kSystem = 4;
inline constexpr uint32_t kDirectory = 16;
inline constexpr uint32_t kArchive = 32;
inline constexpr uint32_t kNormal = 128;
}  // namespace attr

// Results of driveType, as the platform numbers them.
enum class DriveType { Unknown = 0, NoRoot = 1, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5 };

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // The host path a Windows-form path stands for. A host path ("/x/y") stays
    // as it is (backslashes become slashes); a missing component is looked up
    // without regard to letter case. Never throws.
    virtual std::filesystem::path hostPath(TextView path) const = 0;

    virtual int64_t fileLength(TextView path) = 0;
    virtual uint32_t attributes(TextView path) = 0;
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
    // refused to root too.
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
    virtual void copyFile(TextView from, TextView to, bool overwrite) = 0;
    virtual void removeFile(TextView path) = 0;
    virtual void rename(TextView from, TextView to) = 0;
    virtual void createDirectory(TextView path) = 0;
};

}  // namespace adr
