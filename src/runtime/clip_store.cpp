#include "runtime/clip_store.h"

#include <string>
#include <vector>

#include "platform/private_files.h"
#include "text/convert.h"
#include "text/error.h"
#include "text/json.h"

namespace adr {

namespace fs = std::filesystem;

namespace {

// The folders of the store, outermost first, below a base folder that is not its own.
struct StoreFolders {
    fs::path base;
    std::vector<fs::path> own;
};

StoreFolders storeFolders(const Environment& env) {
    if (auto runtime = env.get("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        const fs::path base(*runtime);
        return {base, {base / "adrbridge", base / "adrbridge" / "clipstore"}};
    }
    // The user's number, not $USER: the name must not be another user's to choose.
    const fs::path base = env.getOr("TMPDIR", "/tmp");
    const fs::path user = base / ("adrbridge-" + std::to_string(currentUserId()));
    return {base, {user, user / "clipstore"}};
}

std::string areaFileName(int32_t area) {
    return "area-" + std::to_string(area) + ".json";
}

[[noreturn]] void areaFailed(int32_t area, const fs::path& file, const char* what, const Error& e) {
    throw Error(e.number(),
                T("clip store: storage area " + std::to_string(area) + " (" + file.string() + ") " +
                  what + ": ") +
                    e.description(),
                e.source());
}

// A plain file of this user's in place of a folder is moved aside; anything
// else that is not a private folder is refused by makePrivateFolder.
void makeStoreFolders(const StoreFolders& folders) {
    // A base folder not made yet (a fresh XDG_RUNTIME_DIR) is made private, as the system would.
    if (entryAt(folders.base).kind == PathEntry::Kind::Missing) makePrivateFolder(folders.base);
    for (const auto& folder : folders.own) {
        const PathEntry e = entryAt(folder);
        if (e.kind == PathEntry::Kind::File && e.ours) moveAside(folder);
        makePrivateFolder(folder);
    }
}

// The rename that replaces the area file refuses a folder in its place and
// looks through a link for the mode, so anything but a file goes aside first.
void clearAreaPlace(const fs::path& file) {
    const PathEntry e = entryAt(file);
    if (e.kind == PathEntry::Kind::Missing || e.kind == PathEntry::Kind::File) return;
    if (!e.ours)
        throw Error(err::kPermissionDenied,
                    T(file.string() + " is not a file and belongs to another user; it is left as "
                                      "it is"),
                    fromUtf8(file.string()));
    moveAside(file);
}

[[noreturn]] void badJson(const char* what) {
    throw Error(err::kTypeMismatch, T(std::string("clip store area: ") + what));
}

class JsonReader {
  public:
    explicit JsonReader(std::string_view s) : s_(s) {}

    void skipBlanks() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
            ++pos_;
    }
    bool consume(char c) {
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!consume(c)) badJson("unexpected character");
    }
    bool atEnd() {
        skipBlanks();
        return pos_ == s_.size();
    }

    // A string with the JSON escapes, as UTF-16.
    Text string() {
        expect('"');
        Text out;
        std::string run;  // plain UTF-8 bytes not yet converted
        auto flush = [&] {
            out += fromUtf8(run);
            run.clear();
        };
        while (true) {
            if (pos_ >= s_.size()) badJson("unterminated text");
            const char c = s_[pos_++];
            if (c == '"') break;
            if (c != '\\') {
                run += c;
                continue;
            }
            if (pos_ >= s_.size()) badJson("unterminated escape");
            const char e = s_[pos_++];
            flush();
            switch (e) {
                case '"':
                    out += u'"';
                    break;
                case '\\':
                    out += u'\\';
                    break;
                case '/':
                    out += u'/';
                    break;
                case 'b':
                    out += u'\b';
                    break;
                case 'f':
                    out += u'\f';
                    break;
                case 'n':
                    out += u'\n';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case 'u':
                    out += static_cast<char16_t>(hex4());
                    break;
                default:
                    badJson("unknown escape");
            }
        }
        flush();
        return out;
    }

  private:
    unsigned hex4() {
        if (pos_ + 4 > s_.size()) badJson("short \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                badJson("bad \\u escape");
        }
        return v;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

}  // namespace

std::filesystem::path clipStoreFolder(const Environment& env) {
    return storeFolders(env).own.back();
}

std::filesystem::path clipAreaFile(const Environment& env, int32_t area) {
    return clipStoreFolder(env) / areaFileName(area);
}

std::string clipAreaToJson(const ClipArea& area) {
    return "{\"sender\": " + jsonString(area.sender) + ", \"idList\": " + jsonString(area.idList) +
           ", \"sql\": " + jsonString(area.sql) +
           ", \"databasePath\": " + jsonString(area.databasePath) + "}\n";
}

ClipArea clipAreaFromJson(std::string_view json) {
    JsonReader r(json);
    ClipArea area;
    r.expect('{');
    if (!r.consume('}')) {
        do {
            const Text key = r.string();
            r.expect(':');
            Text value = r.string();
            if (key == u"sender")
                area.sender = std::move(value);
            else if (key == u"idList")
                area.idList = std::move(value);
            else if (key == u"sql")
                area.sql = std::move(value);
            else if (key == u"databasePath")
                area.databasePath = std::move(value);
        } while (r.consume(','));
        r.expect('}');
    }
    if (!r.atEnd()) badJson("text after the object");
    return area;
}

std::optional<ClipArea> readClipArea(const Environment& env, FileSystem&, int32_t area) {
    const StoreFolders folders = storeFolders(env);
    const fs::path file = folders.own.back() / areaFileName(area);
    std::optional<std::string> json;
    try {
        for (const auto& folder : folders.own)
            if (!privateFolderExists(folder)) return std::nullopt;
        json = readRegularFile(file, clip::kMaxAreaBytes);
    } catch (const Error& e) {
        areaFailed(area, file, "cannot be read", e);
    }
    if (!json) return std::nullopt;
    return clipAreaFromJson(*json);
}

void ClipStore::ResetArea(int32_t& area) {
    (void)area;  // one area is filled at a time
    pending_ = ClipArea{};
}

void ClipStore::WriteArea(int32_t& area) {
    const StoreFolders folders = storeFolders(env_);
    const fs::path file = folders.own.back() / areaFileName(area);
    const std::string json = clipAreaToJson(pending_);
    const auto prepare = [&] {
        try {
            makeStoreFolders(folders);
            clearAreaPlace(file);
        } catch (const Error& e) {
            areaFailed(area, file, "cannot be written", e);
        }
    };
    const auto write = [&] { fs_.writeFileAtomic(fromUtf8(file.string()), json); };
    prepare();
    if (!skip(write)) return;
    // Something changed under the write (a folder removed meanwhile): repair, write again.
    prepare();
    try {
        write();
    } catch (const Error& e) {
        areaFailed(area, file, "cannot be written", e);
    }
}

}  // namespace adr
