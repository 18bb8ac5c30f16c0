#include "runtime/dao/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace adr::dao {

namespace {
bool lockRange(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    fl.l_pid = 0;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}
}  // namespace

LockFile::~LockFile() {
    release();
}

LockFile::Result LockFile::acquire(const std::filesystem::path& database, bool exclusive) {
    release();
    std::filesystem::path p = database;
    p += "-lock";
    // A closing connection may remove the file between our open and our lock;
    // a lock on a removed file protects nothing, so check and try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return Result::Unavailable;
        if (!lockRange(fd, exclusive ? F_WRLCK : F_RDLCK)) {
            const int e = errno;
            // Would a shared lock do? If not, someone holds the file alone.
            struct flock probe {};
            probe.l_type = F_RDLCK;
            probe.l_whence = SEEK_SET;
            probe.l_len = 1;
            const bool alone =
                !exclusive || (fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK);
            ::close(fd);
            if (e == EAGAIN || e == EACCES) return alone ? Result::HeldExclusively : Result::Busy;
            return Result::Unavailable;
        }
        struct stat a {
        }, b{};
        if (fstat(fd, &a) == 0 && ::stat(p.c_str(), &b) == 0 && a.st_ino == b.st_ino &&
            a.st_dev == b.st_dev) {
            fd_ = fd;
            path_ = p;
            return Result::Locked;
        }
        ::close(fd);
    }
    return Result::Unavailable;
}

void LockFile::release() {
    if (fd_ < 0) return;
    // The last one out removes the file, as Jet does with its lock file.
    if (lockRange(fd_, F_WRLCK)) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace adr::dao
