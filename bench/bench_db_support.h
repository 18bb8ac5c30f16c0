#pragma once
// What the database benchmarks share: a throw-away folder, the process state
// on the real platform, a timer, and raw SQLite for the baselines.

#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/environment.h"
#include "platform/posix_platform.h"
#include "runtime/process_state.h"
#include "runtime/suite_settings.h"

namespace adr::bench {

class Folder {
  public:
    Folder() {
        std::string t =
            (std::filesystem::temp_directory_path() / "adrbridge-bench-XXXXXX").string();
        if (!mkdtemp(t.data())) throw std::runtime_error("no temporary folder");
        path_ = t;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The process state on the real platform, with the settings of this process.
struct RealState {
    RealState() : platform(env), settings(env), state(platform.platform(), settings) {}
    ProcessEnvironment env;
    PosixPlatform platform;
    EnvSuiteSettings settings;
    ProcessState state;
};

template <class F>
double seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class RawDb {
  public:
    explicit RawDb(const std::filesystem::path& p) {
        if (sqlite3_open_v2(p.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error("cannot open " + p.string());
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const std::string& sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
            const std::string m = msg ? msg : "?";
            sqlite3_free(msg);
            throw std::runtime_error(sql + ": " + m);
        }
    }
    sqlite3* handle() { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

// The name of row i: varied lengths up to 30 characters, umlauts included.
inline std::string rowName(int i) {
    static const char* const parts[] = {"Müller", "Meier", "Schulze & Söhne", "Bäckerei", "Ost"};
    std::string s = std::string(parts[i % 5]) + " " + std::to_string(i);
    while (s.size() > 30) s.pop_back();
    return s;
}

// Inserts rows 1 to n in one transaction by sql, whose first parameter takes
// the row's number and its second rowName(i).
inline void insertNamedRows(RawDb& raw, const char* sql, int n) {
    raw.exec("BEGIN");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(raw.handle(), sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot prepare ") + sql);
    for (int i = 1; i <= n; ++i) {
        const std::string name = rowName(i);
        sqlite3_bind_int(stmt, 1, i);
        sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    raw.exec("COMMIT");
}

}  // namespace adr::bench
