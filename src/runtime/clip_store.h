#pragma once
// The suite's data-exchange store ClipStore: numbered storage areas that one
// program fills and another reads. Area N is the file "clipstore/area-N.json"
// below $XDG_RUNTIME_DIR/adrbridge/ (or, without XDG_RUNTIME_DIR, below
// $TMPDIR/adrbridge-<uid>/, uid the effective user's number), replaced
// atomically on write.
//
// The picks are private. Every folder the store makes (adrbridge, clipstore,
// adrbridge-<uid>) is created with mode 0700 and used only when it is a real
// folder (not a symbolic link) owned by this user with no access for group or
// others; anything else is refused, never changed or followed. In the shared
// temporary folder the name is predictable, but another user cannot make a
// folder that passes, so one that is there already is used only when it does.
// Area files are replaced by renaming, which never writes through a link, and
// read without following a link, only when they are regular files of at most
// clip::kMaxAreaBytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "text/text.h"

namespace adr {

// Values of the suite's storage-area enumeration that this system uses.
namespace clip {
inline constexpr int32_t kAreaDefault = 0;
inline constexpr int32_t kAreaAdrList = 2;
// An area holds an id list, a path and a short SQL text; anything longer is refused.
inline constexpr size_t kMaxAreaBytes = 64 * 1024;
}  // namespace clip

// The content of one storage area.
struct ClipArea {
    Text sender;
    Text idList;
    Text sql;
    Text databasePath;
    bool operator==(const ClipArea&) const = default;
};

// The folder holding the area files (where it should be; nothing is checked).
std::filesystem::path clipStoreFolder(const Environment& env);
std::filesystem::path clipAreaFile(const Environment& env, int32_t area);

// The area's content as JSON (UTF-8) and back: one object with the texts
// sender, idList, sql and databasePath. A text with an unpaired surrogate is
// written with U+FFFD in its place. Parsing throws Error 13, with the reason,
// on anything that is not such an object of texts: a value of another kind,
// a key twice, invalid UTF-8, a byte order mark, anything after the object.
// Unknown keys with texts are ignored. (The size limit is readClipArea's.)
std::string clipAreaToJson(const ClipArea& area);
ClipArea clipAreaFromJson(std::string_view json);

// Reads what the last WriteArea of an area left; nullopt when nothing was written.
// Throws Error when a folder of the store is not private, when the file is a
// link, no regular file or longer than clip::kMaxAreaBytes (75), or cannot be
// read or parsed (13). The file is read directly, not through fs: the file
// system interface has no read that refuses links and FIFOs.
std::optional<ClipArea> readClipArea(const Environment& env, FileSystem& fs, int32_t area);

class ClipStore {
  public:
    ClipStore(const Environment& env, FileSystem& fs) : env_(env), fs_(fs) {}

    void SetSender(TextView s) { pending_.sender = Text(s); }
    void SetIdList(TextView s) { pending_.idList = Text(s); }
    void SetSql(TextView s) { pending_.sql = Text(s); }
    void SetDatabasePath(TextView s) { pending_.databasePath = Text(s); }
    // Empties what is being filled; the file stays until the next write.
    void ResetArea(int32_t& area);
    // Replaces the area's file with what has been filled, or throws Error
    // naming the path and the reason: it never returns without having written.
    // What stands in the way is repaired when that loses nothing: a missing
    // folder is made again; a plain file of this user's in place of a folder,
    // and a folder or link of this user's in place of the area file, are moved
    // aside ("<name>.moved-aside"). Anything else is refused. A write that
    // fails is tried once more after that repair.
    void WriteArea(int32_t& area);

    const ClipArea& pending() const { return pending_; }

  private:
    const Environment& env_;
    FileSystem& fs_;
    ClipArea pending_;
};

}  // namespace adr
