#pragma once
// Another process that holds a database open until the holder goes away: a
// real second program of the suite, as far as locks are concerned.

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "runtime/dao/dao.h"

namespace adr::test {

class HeldDatabase {
  public:
    enum class How {
        Exclusive,  // opened exclusively through the object library
        Shared,     // opened for normal use through the object library
        WriteLock,  // a raw SQLite write transaction kept open (a locked row)
    };

    // path is the Windows path for the library; host the file behind it.
    HeldDatabase(FileSystem& fs, TextView path, const std::filesystem::path& host, TextView connect,
                 How how) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            char ok = '0';
            std::shared_ptr<dao::Database> db;
            sqlite3* raw = nullptr;
            try {
                if (how == How::WriteLock) {
                    if (sqlite3_open(host.string().c_str(), &raw) == SQLITE_OK &&
                        sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) ==
                            SQLITE_OK)
                        ok = '1';
                } else {
                    auto engine = dao::makeSqliteEngine(fs);
                    db = engine->openDatabase(path, how == How::Exclusive, Variant(false),
                                              Variant(Text(connect)));
                    if (db) ok = '1';
                }
            } catch (...) {
            }
            (void)!write(ready[1], &ok, 1);
            char c;
            (void)!read(release[0], &c, 1);  // returns when the parent closes its end
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char ok = '0';
        if (read(ready[0], &ok, 1) != 1) ok = '0';
        close(ready[0]);
        held_ = ok == '1';
    }
    ~HeldDatabase() { end(); }
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;

    bool held() const { return held_; }
    void end() {
        if (pid_ <= 0) return;
        close(release_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

}  // namespace adr::test
