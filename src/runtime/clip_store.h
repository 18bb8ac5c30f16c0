#pragma once
// The suite's data-exchange store ClipStore: numbered storage areas that one
// program fills and another reads. Area N is the file "clipstore/area-N.json"
// below $XDG_RUNTIME_DIR/adrbridge/ (or, without XDG_RUNTIME_DIR, below
// adrbridge-<user>/ in the temporary folder), replaced atomically on write.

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
}  // namespace clip

// The content of one storage area.
struct ClipArea {
    Text sender;
    Text idList;
    Text sql;
    Text databasePath;
    bool operator==(const ClipArea&) const = default;
};

// The folder holding the area files.
std::filesystem::path clipStoreFolder(const Environment& env);
std::filesystem::path clipAreaFile(const Environment& env, int32_t area);

// The area's content as JSON (UTF-8) and back. Parsing throws Error 13 on
// anything that is not such an object; unknown keys are ignored.
std::string clipAreaToJson(const ClipArea& area);
ClipArea clipAreaFromJson(std::string_view json);

// Reads what the last WriteArea of an area left; nullopt when nothing was written.
// Throws Error when the file exists but cannot be read or parsed.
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
    // Replaces the area's file with what has been filled. Throws Error on failure.
    void WriteArea(int32_t& area);

    const ClipArea& pending() const { return pending_; }

  private:
    const Environment& env_;
    FileSystem& fs_;
    ClipArea pending_;
};

}  // namespace adr
