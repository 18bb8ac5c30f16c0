#pragma once
// Who has a database open, as Jet's lock file tells it: every connection holds
// a shared lock on "<database>-lock" for as long as it is open, an exclusive
// connection holds it alone. So an exclusive open fails while anyone has the
// file open, and every open fails while one connection holds it exclusively,
// across processes and inside one. Open-file-description locks are used, so
// each connection counts by itself and closing one never drops another's lock.

#include <filesystem>

namespace adr::dao {

class LockFile {
  public:
    // Busy: others have it open; HeldExclusively: one has it to itself.
    enum class Result { Locked, Busy, HeldExclusively, Unavailable };

    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Unavailable: no lock file can be made there (a read-only folder); the
    // open goes on without one.
    Result acquire(const std::filesystem::path& database, bool exclusive);
    void release();

  private:
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace adr::dao
