#include "runtime/clip_store.h"

#include <system_error>

#include "text/convert.h"
#include "text/error.h"
#include "text/json.h"

namespace adr {

namespace {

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
    if (auto runtime = env.get("XDG_RUNTIME_DIR"); runtime && !runtime->empty())
        return std::filesystem::path(*runtime) / "adrbridge" / "clipstore";
    const std::filesystem::path tmp = env.getOr("TMPDIR", "/tmp");
    return tmp / ("adrbridge-" + env.getOr("USER", "user")) / "clipstore";
}

std::filesystem::path clipAreaFile(const Environment& env, int32_t area) {
    return clipStoreFolder(env) / ("area-" + std::to_string(area) + ".json");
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

std::optional<ClipArea> readClipArea(const Environment& env, FileSystem& fs, int32_t area) {
    const auto file = clipAreaFile(env, area);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    return clipAreaFromJson(fs.readFile(fromUtf8(file.string())));
}

void ClipStore::ResetArea(int32_t& area) {
    (void)area;  // one area is filled at a time
    pending_ = ClipArea{};
}

void ClipStore::WriteArea(int32_t& area) {
    const auto folder = clipStoreFolder(env_);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw Error(err::kPathNotFound,
                    T("clip store folder " + folder.string() + ": " + ec.message()));
    // Other users must not read the picks when the store lies in the shared temporary folder.
    std::filesystem::permissions(folder.parent_path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    fs_.writeFileAtomic(fromUtf8(clipAreaFile(env_, area).string()), clipAreaToJson(pending_));
}

}  // namespace adr
