#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "text/convert.h"
#include "text/strings.h"

namespace adr {
namespace fs = std::filesystem;

namespace {

// Closes a descriptor on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

void writeAll(int fd, std::string_view bytes, const fs::path& p) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw errorFromErrno(errno, p);
        }
        done += static_cast<size_t>(n);
    }
}

struct stat statOrThrow(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) throw errorFromErrno(errno, p);
    return st;
}

bool existsHost(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// The status of the file a replacement takes the place of, none when it is
// missing. A folder is refused, and so is a file this user may not write: one
// without any write bit is read-only for root too, as the read-only attribute
// is on Windows (rename(2) itself would replace it).
std::optional<struct stat> replaceable(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw errorFromErrno(errno, p);
    }
    if (S_ISDIR(st.st_mode))
        throw Error(err::kPathFileAccess, standardDescription(err::kPathFileAccess),
                    fromUtf8(p.string()));
    if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0)
        throw Error(err::kPermissionDenied, standardDescription(err::kPermissionDenied),
                    fromUtf8(p.string()));
    return st;
}

// Fills a fresh replacement and puts it on disk, with the permissions of the
// file it is to replace.
void fillReplacement(int fd, std::string_view bytes, const std::optional<struct stat>& old,
                     const fs::path& p) {
    // Some file systems (FAT, SMB) keep no modes; the write goes on there.
    (void)::fchmod(fd, old ? (old->st_mode & 07777) : 0644);
    writeAll(fd, bytes, p);
    if (::fsync(fd) != 0) throw errorFromErrno(errno, p);
}

void moveIntoPlace(const fs::path& replacement, const fs::path& p) {
    replaceable(p);  // it may have become read-only while the replacement was written
    if (::rename(replacement.c_str(), p.c_str()) != 0) throw errorFromErrno(errno, p);
}

uint32_t attributesOf(const fs::path& p, const struct stat& st) {
    uint32_t a = 0;
    if ((st.st_mode & 0222) == 0) a |= attr::kReadOnly;
    const std::string name = p.filename().string();
    if (name.size() > 1 && name[0] == '.' && name != "..") a |= attr::kHidden;
    if (S_ISDIR(st.st_mode))
        a |= attr::kDirectory;
    else if (S_ISREG(st.st_mode))
        a |= attr::kArchive;
    return a == 0 ? attr::kNormal : a;
}

bool remoteMagic(long magic) {
    switch (static_cast<unsigned long>(magic) & 0xFFFFFFFFul) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x73757245:  // CODA
        case 0x5346414F:  // AFS
        case 0x00C36400:  // CEPH
        case 0x01021997:  // 9P
        case 0x564C:      // NCP
            return true;
        default:
            return false;
    }
}

constexpr unsigned long kFuseMagic = 0x65735546;

std::string unescapeMount(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.size() == 3 &&
                std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// FUSE carries local and remote file systems alike; the mount table's type
// ("fuse.sshfs") tells them apart.
bool fuseIsRemote(const fs::path& p) {
    std::error_code ec;
    const std::string target = fs::weakly_canonical(p, ec).string();
    std::ifstream in("/proc/self/mountinfo");
    std::string line, bestType;
    size_t bestLen = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string id, parent, dev, root, mountPoint;
        ls >> id >> parent >> dev >> root >> mountPoint;
        mountPoint = unescapeMount(mountPoint);
        const auto dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream rest(line.substr(dash + 3));
        std::string type;
        rest >> type;
        const bool prefix = target == mountPoint || mountPoint == "/" ||
                            (target.rfind(mountPoint, 0) == 0 &&
                             target.size() > mountPoint.size() && target[mountPoint.size()] == '/');
        if (prefix && mountPoint.size() >= bestLen) {
            bestLen = mountPoint.size();
            bestType = type;
        }
    }
    static const char* const kRemote[] = {"fuse.sshfs",    "fuse.rclone",    "fuse.s3fs",
                                          "fuse.gcsfuse",  "fuse.curlftpfs", "fuse.davfs",
                                          "fuse.smbnetfs", "fuse.gvfsd-fuse"};
    return std::any_of(std::begin(kRemote), std::end(kRemote),
                       [&](const char* t) { return bestType == t; });
}

// The folder and the name pattern of "C:\Daten\*.KV3DB".
std::pair<Text, Text> splitPattern(TextView pattern) {
    const size_t cut = pattern.find_last_of(u"\\/");
    if (cut != TextView::npos)
        return {Text(pattern.substr(0, cut + 1)), Text(pattern.substr(cut + 1))};
    if (driveLetterOf(pattern)) return {Text(pattern.substr(0, 2)), Text(pattern.substr(2))};
    return {Text(), Text(pattern)};
}

bool matchFrom(TextView name, TextView pat) {
    // Iterative wildcard match with one backtrack point per '*'.
    size_t n = 0, p = 0, star = TextView::npos, mark = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == u'?' || upperChar(pat[p]) == upperChar(name[n]))) {
            ++n;
            ++p;
        } else if (p < pat.size() && pat[p] == u'*') {
            star = p++;
            mark = n;
        } else if (star != TextView::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == u'*') ++p;
    return p == pat.size();
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

class PosixFileLock : public FileLock {
  public:
    PosixFileLock(int fd, fs::path p) : fd_(fd), path_(std::move(p)) {}
    ~PosixFileLock() override {
        if (fd_ >= 0) ::close(fd_);
    }
    PosixFileLock(const PosixFileLock&) = delete;
    PosixFileLock& operator=(const PosixFileLock&) = delete;

    void releaseAndRemoveIfLast() noexcept override {
        if (fd_ < 0) return;
        // Alone when an exclusive lock can be had; a failed try drops our own
        // lock, which is about to go anyway.
        struct stat mine {
        }, there{};
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd_, &mine) == 0 &&
            ::lstat(path_.c_str(), &there) == 0 && sameFile(mine, there))
            ::unlink(path_.c_str());
        ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
    fs::path path_;
};

// A lock file that cannot be had is 75 (76 for a missing folder): 70 means
// that another holds the lock.
Error lockFileError(const fs::path& p, int errnum, const char* reason = nullptr) {
    Error e = errorFromErrno(errnum, p);
    if (e.number() == err::kPathNotFound) return e;
    return Error(err::kPathFileAccess,
                 standardDescription(err::kPathFileAccess) + u": " +
                     fromUtf8(reason ? reason : std::strerror(errnum)),
                 fromUtf8(p.string()));
}

bool flockRetrying(int fd, int op) {
    while (::flock(fd, op) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

bool matchesPattern(TextView name, TextView pattern) {
    if (pattern == u"*.*") return true;
    return matchFrom(name, pattern);
}

Error errorFromErrno(int errnum, const fs::path& p) {
    const Text where = fromUtf8(p.string());
    switch (errnum) {
        case ENOENT: {
            const fs::path parent = p.parent_path();
            if (!parent.empty() && !existsHost(parent))
                return Error(err::kPathNotFound, standardDescription(err::kPathNotFound), where);
            return Error(err::kFileNotFound, standardDescription(err::kFileNotFound), where);
        }
        case ENOTDIR:
            return Error(err::kPathNotFound, standardDescription(err::kPathNotFound), where);
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
            return Error(err::kPermissionDenied, standardDescription(err::kPermissionDenied),
                         where);
        case EEXIST:
            return Error(err::kFileAlreadyExists, standardDescription(err::kFileAlreadyExists),
                         where);
        case ENOSPC:
        case EDQUOT:
            return Error(err::kDiskFull, standardDescription(err::kDiskFull), where);
        default:
            return Error(err::kPathFileAccess, standardDescription(err::kPathFileAccess), where);
    }
}

fs::path PosixFileSystem::hostPath(TextView path) const {
    return resolveNoCase(PathMapping::fromEnvironment(env_).literal(path));
}

int64_t PosixFileSystem::fileLength(TextView path) {
    const struct stat st = statOrThrow(hostPath(path));
    // A directory has no length of its own, as FileLen reports it on Windows.
    if (S_ISDIR(st.st_mode)) return 0;
    return static_cast<int64_t>(st.st_size);
}

uint32_t PosixFileSystem::attributes(TextView path) {
    const fs::path p = hostPath(path);
    return attributesOf(p, statOrThrow(p));
}

std::vector<Text> PosixFileSystem::list(TextView pattern, uint32_t mask) {
    auto [folder, namePattern] = splitPattern(pattern);
    if (namePattern.empty()) namePattern.push_back(u'*');
    const fs::path dir = folder.empty() ? fs::current_path() : hostPath(folder);
    std::vector<Text> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == "." || name == "..") continue;
        const Text wide = fromUtf8(name);
        if (!matchesPattern(wide, namePattern)) continue;
        struct stat st {};
        if (::stat(it->path().c_str(), &st) != 0) continue;
        const uint32_t a = attributesOf(it->path(), st);
        if ((a & attr::kDirectory) && !(mask & attr::kDirectory)) continue;
        if ((a & attr::kHidden) && !(mask & attr::kHidden)) continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !(mask & attr::kSystem)) continue;
        out.push_back(wide);
    }
    std::sort(out.begin(), out.end(),
              [](const Text& a, const Text& b) { return compareNoCase(a, b) < 0; });
    return out;
}

DriveType PosixFileSystem::driveType(TextView root) {
    if (isUncPath(root)) return DriveType::Remote;
    fs::path p;
    if (const char16_t d = driveLetterOf(root)) {
        p = hostPath(root);
        if (!existsHost(p)) p = hostPath(Text{d, u':'});
    } else if (!root.empty() && root[0] == u'/') {
        p = hostPath(root);
    } else {
        return DriveType::NoRoot;
    }
    struct statfs sf {};
    if (::statfs(p.c_str(), &sf) != 0) return DriveType::NoRoot;
    if (remoteMagic(static_cast<long>(sf.f_type))) return DriveType::Remote;
    if ((static_cast<unsigned long>(sf.f_type) & 0xFFFFFFFFul) == kFuseMagic && fuseIsRemote(p))
        return DriveType::Remote;
    return DriveType::Fixed;
}

Text PosixFileSystem::currentDirectory() {
    std::error_code ec;
    const fs::path p = fs::current_path(ec);
    if (ec) throw Error(err::kPathNotFound);
    return fromUtf8(p.string());
}

std::string PosixFileSystem::readFile(TextView path) {
    const fs::path p = hostPath(path);
    Fd f(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) throw errorFromErrno(errno, p);
    struct stat st {};
    if (::fstat(f.fd, &st) == 0 && S_ISDIR(st.st_mode))
        throw Error(err::kPathFileAccess, standardDescription(err::kPathFileAccess),
                    fromUtf8(p.string()));
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw errorFromErrno(errno, p);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

void PosixFileSystem::writeFileAtomic(TextView path, std::string_view bytes) {
    const fs::path p = hostPath(path);
    const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    const auto old = replaceable(p);
    std::string tmpl = (folder / ("." + p.filename().string() + ".XXXXXX")).string();
    Fd f(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (f.fd < 0) throw errorFromErrno(errno, p);
    try {
        fillReplacement(f.fd, bytes, old, p);
        moveIntoPlace(tmpl, p);
    } catch (...) {
        ::unlink(tmpl.c_str());
        throw;
    }
}

void PosixFileSystem::writeReplacement(TextView path, TextView scratch, std::string_view bytes) {
    const fs::path p = hostPath(path);
    const fs::path s = hostPath(scratch);
    // A killed writer's leftover goes, and so does anything planted there: a
    // link is removed, never written through, and O_EXCL makes sure of it.
    if (::unlink(s.c_str()) != 0 && errno != ENOENT) throw errorFromErrno(errno, s);
    const auto old = replaceable(p);
    Fd f(::open(s.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (f.fd < 0) throw errorFromErrno(errno, s);
    try {
        fillReplacement(f.fd, bytes, old, p);
    } catch (...) {
        ::unlink(s.c_str());
        throw;
    }
}

void PosixFileSystem::replaceFile(TextView path, TextView scratch) {
    const fs::path p = hostPath(path);
    const fs::path s = hostPath(scratch);
    try {
        moveIntoPlace(s, p);
    } catch (...) {
        ::unlink(s.c_str());
        throw;
    }
}

void PosixFileSystem::appendFile(TextView path, std::string_view bytes, bool truncate) {
    const fs::path p = hostPath(path);
    Fd f(::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0644));
    if (f.fd < 0) throw errorFromErrno(errno, p);
    writeAll(f.fd, bytes, p);
}

void PosixFileSystem::copyFile(TextView from, TextView to, bool overwrite) {
    const fs::path src = hostPath(from);
    const fs::path dst = hostPath(to);
    const struct stat st = statOrThrow(src);
    if (S_ISDIR(st.st_mode))
        throw Error(err::kPathFileAccess, standardDescription(err::kPathFileAccess),
                    fromUtf8(src.string()));
    struct stat dstSt {};
    if (::stat(dst.c_str(), &dstSt) == 0) {
        if (S_ISDIR(dstSt.st_mode))
            throw Error(err::kPathFileAccess, standardDescription(err::kPathFileAccess),
                        fromUtf8(dst.string()));
        if (!overwrite)
            throw Error(err::kFileAlreadyExists, standardDescription(err::kFileAlreadyExists),
                        fromUtf8(dst.string()));
        if (dstSt.st_ino == st.st_ino && dstSt.st_dev == st.st_dev) return;
        if ((dstSt.st_mode & 0222) == 0)
            throw Error(err::kPermissionDenied, standardDescription(err::kPermissionDenied),
                        fromUtf8(dst.string()));
    }
    std::error_code ec;
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
    if (ec) throw errorFromErrno(ec.value(), dst);
    // A copy keeps the time of last change, as on Windows.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, dst.c_str(), times, 0);
}

void PosixFileSystem::removeFile(TextView path) {
    const fs::path p = hostPath(path);
    const struct stat st = statOrThrow(p);
    if (S_ISDIR(st.st_mode))
        throw Error(err::kPathFileAccess, standardDescription(err::kPathFileAccess),
                    fromUtf8(p.string()));
    if (::unlink(p.c_str()) != 0) throw errorFromErrno(errno, p);
}

void PosixFileSystem::rename(TextView from, TextView to) {
    const fs::path src = hostPath(from);
    const fs::path dst = hostPath(to);
    statOrThrow(src);
    // Windows never renames onto an existing name.
    std::error_code ec;
    if (existsHost(dst) && !fs::equivalent(src, dst, ec))
        throw Error(err::kFileAlreadyExists, standardDescription(err::kFileAlreadyExists),
                    fromUtf8(dst.string()));
    if (::rename(src.c_str(), dst.c_str()) != 0) throw errorFromErrno(errno, dst);
}

std::unique_ptr<FileLock> PosixFileSystem::lockFile(TextView path, LockMode mode, LockWait wait) {
    const fs::path p = hostPath(path);
    // O_NONBLOCK: opening a FIFO planted there must not wait for a writer.
    constexpr int kFlags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int op =
        (mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | (wait == LockWait::No ? LOCK_NB : 0);
    // A holder that lets go last removes the file, maybe between our open and
    // our lock; a lock on a removed file protects nothing, so check and try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = ::open(p.c_str(), O_RDWR | kFlags, 0644);
        // Another user's file can still be locked through a read-only handle.
        if (fd < 0 && errno == EACCES) fd = ::open(p.c_str(), O_RDONLY | kFlags);
        if (fd < 0) throw lockFileError(p, errno);
        Fd f(fd);
        struct stat mine {};
        if (::fstat(f.fd, &mine) != 0) throw lockFileError(p, errno);
        if (!S_ISREG(mine.st_mode)) throw lockFileError(p, EINVAL, "not a regular file");
        if (!flockRetrying(f.fd, op)) {
            if (errno != EWOULDBLOCK) throw lockFileError(p, errno);
            // Would a shared lock do? Then others hold it shared, else one holds it alone.
            const bool shared =
                mode == LockMode::Exclusive && ::flock(f.fd, LOCK_SH | LOCK_NB) == 0;
            const int32_t number = shared ? err::kOpenByOthers : err::kLockedByOther;
            throw Error(number, standardDescription(number), fromUtf8(p.string()));
        }
        struct stat there {};
        if (::lstat(p.c_str(), &there) == 0 && sameFile(mine, there)) {
            auto lock = std::make_unique<PosixFileLock>(f.fd, p);
            f.fd = -1;
            return lock;
        }
    }
    throw Error(err::kPathFileAccess,
                standardDescription(err::kPathFileAccess) + u": the file keeps being replaced",
                fromUtf8(p.string()));
}

void PosixFileSystem::createDirectory(TextView path) {
    const fs::path p = hostPath(path);
    if (::mkdir(p.c_str(), 0755) != 0) {
        if (errno == EEXIST)
            throw Error(err::kPathFileAccess, standardDescription(err::kPathFileAccess),
                        fromUtf8(p.string()));
        throw errorFromErrno(errno, p);
    }
}

}  // namespace adr
