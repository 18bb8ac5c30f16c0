#pragma once
// Folders and files of the current user alone, for data another user must
// neither read nor plant (the clip store). A folder is private when it is a
// real folder (not a symbolic link) owned by the effective user, with no
// access for group or others. Nothing here follows a symbolic link at the
// path it is given or changes the mode of a folder it did not just create.
// Failures throw Error naming the path and the reason.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/environment.h"

namespace adr {

// The effective user's number: it names per-user folders in shared places.
uint32_t currentUserId();

// What lies at a path, a link there not followed.
struct PathEntry {
    enum class Kind { Missing, Folder, File, Link, Other };
    Kind kind = Kind::Missing;
    bool ours = false;  // owned by the effective user
};
PathEntry entryAt(const std::filesystem::path& p);

// Creates the folder with mode 0700 when nothing is there (its parent must
// exist), then accepts it only when it is private. Throws Error 70 for a
// folder that is not, and the creation's error when it cannot be made.
void makePrivateFolder(const std::filesystem::path& folder);
// The same check without creating: false when nothing is there.
bool privateFolderExists(const std::filesystem::path& folder);

// Renames what lies at p to a free name beside it ("<name>.moved-aside",
// "<name>.moved-aside-2", ...), never replacing anything there; gives back the
// new path.
std::filesystem::path moveAside(const std::filesystem::path& p);

// The folder of this user's runtime data: $XDG_RUNTIME_DIR/adrbridge, or
// without XDG_RUNTIME_DIR $TMPDIR/adrbridge-<uid> (the user's number, not a
// name another user could choose), below a base folder that is not ours.
struct RuntimeFolder {
    std::filesystem::path base;
    std::filesystem::path own;
};
RuntimeFolder runtimeFolder(const Environment& env);
// Makes the folder (a base not there yet too, as the system would) and
// accepts it only when it is private; a plain file of the user's in its place
// is moved aside. Gives back the folder.
std::filesystem::path makeRuntimeFolder(const Environment& env);

// The bytes of a regular file, opened without following a link at its name
// and without waiting on a FIFO: nullopt when it is missing. Error 75 when it
// is a link, no regular file, or longer than limit bytes.
std::optional<std::string> readRegularFile(const std::filesystem::path& file, size_t limit);

}  // namespace adr
