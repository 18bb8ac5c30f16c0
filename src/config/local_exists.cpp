/*
 * Tests whether a file or directory exists on the local file system, retrying with short pauses
 * that pump the message loop between attempts. existsOnDisk chooses between a cheap directory
 * listing and UexistLocal, depending on quick, wildcards and the slow-access factor. UexistLocal
 * tries the file length first, then the attributes. Every platform call is wrapped in skip, so no
 * exception escapes.
 */
#include "config/local_exists.h"

#include <optional>

#include "config/developer.h"
#include "config/ini.h"
#include "text/error.h"
#include "text/strings.h"

namespace adr {

namespace {

// Attribute bits that mark an existing file: read-only, hidden, system, archive.
constexpr uint32_t kFileBits = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;
constexpr int kAttributeReads = 3;

bool contains(TextView s, char16_t c) {
    return s.find(c) != TextView::npos;
}

void pump(ProcessState& st) {
    skip([&] { st.platform.loop.pump(); });
}

// Pending messages, a short sleep, pending messages again.
void breathe(ProcessState& st, int ms) {
    pump(st);
    st.platform.clock.sleepMs(ms);
    pump(st);
}

std::optional<int64_t> lengthOf(ProcessState& st, TextView path) {
    std::optional<int64_t> length;
    skip([&] { length = st.platform.fs.fileLength(path); });
    return length;
}

bool onDisk(ProcessState& st, TextView path, bool dir, bool& quick) {
    // A trailing "\" or ":" names a directory or drive, never a file. The path is non-empty here
    // because existsOnDisk checks that first.
    if ((path.back() == u'\\' || path.back() == u':') && !dir) return false;
    if (st.config.slowAccessFactor == 0) ReadSlowAccessFactor(st);
    const int16_t factor = st.config.slowAccessFactor;
    // The listing is used only for a file test with a wildcard, or with quick set and a factor of
    // 1 or less. A factor above 2 also clears the caller's quick.
    if (dir || (!contains(path, u'*') && (!quick || factor > 1))) {
        if (factor > 2) quick = false;
        return UexistLocal(st, path, dir, quick);
    }
    // The cheap test: a directory listing of ordinary files, tried twice.
    for (int i = 0; i < 2; ++i) {
        bool found = false;
        skip([&] { found = !st.platform.fs.list(path, 0).empty(); });
        if (found) return true;
        if (i == 0) pump(st);
    }
    return false;
}

}  // namespace

bool existsOnDisk(ProcessState& st, TextView path, bool dir, bool& quick) {
    if (path.empty()) return false;
    bool answer = false;
    skip([&] { answer = onDisk(st, path, dir, quick); });
    return answer;
}

bool existsOnDisk(ProcessState& st, TextView path, bool dir) {
    bool quick = false;
    return existsOnDisk(st, path, dir, quick);
}

bool UexistLocal(ProcessState& st, TextView path, bool bDir, bool bQuick) {
    if (path.empty()) return false;
    if (path.size() > 2 && !contains(path, u'*') && !contains(path, u'?') && !bDir) {
        const auto first = lengthOf(st, path);
        // A positive length proves a file. A failed length read is repeated once after a 1 ms
        // pause. If it fails again with bQuick set, the answer is false; otherwise the attribute
        // test decides.
        if (first && *first > 0) return true;
        if (!first) {
            breathe(st, 1);
            const auto second = lengthOf(st, path);
            if (second && *second > 0) return true;
            if (!second && bQuick) return false;
        } else {
            // An empty entry: a directory is not a file.
            std::optional<uint32_t> a;
            skip([&] { a = st.platform.fs.attributes(path); });
            // A zero length belonging to a directory, or with unreadable attributes, is not a
            // file. An empty file goes on to the attribute test.
            if (!a || (*a & attr::kDirectory)) return false;
        }
        pump(st);
        st.platform.clock.sleepMs(0);
    }

    // A bare drive letter stands for the drive's root.
    Text p = lower(path);
    // For example, "c" becomes "c:\" and "C:" becomes "c:\".
    if (p.size() == 1 && p[0] >= u'a' && p[0] <= u'z') {
        p += u":\\";
    } else if (p.size() == 2 && p >= u"a:" && p <= u"z:") {
        p += u"\\";
    }

    uint32_t attributes = 0;
    for (int i = 0; i < kAttributeReads; ++i) {
        std::optional<uint32_t> a;
        skip([&] { a = st.platform.fs.attributes(p); });
        // A failed read, or a value above 0x7FFF, is read again after a pause. After three
        // attempts attributes stays 0, which gives false.
        if (a && *a <= 0x7FFF) {
            attributes = *a;
            break;
        }
        breathe(st, 1);
    }

    if (!bDir) return (attributes & kFileBits) != 0;
    bool answer = (attributes & attr::kDirectory) != 0;
    if (!answer && path.back() != u'\\') {
        DeveloperMessage(
            st, u"Es wurde nach einem Dir gesucht - gibts nicht --- richtig?\n" + Text(path));
        // A directory test that finds a file still answers true when the last six characters hold
        // a dot. For example, "C:\d\x.mdb" ends in "\x.mdb".
        if ((attributes & kFileBits) != 0 && path.size() > 6 && contains(right(path, 6), u'.')) {
            answer = true;
            DeveloperMessage(st,
                             u"Aber den File gibt es!\n<Uexist> bringt nun trotzdem True "
                             u"zurück - 2. Param ändern!!!\n" +
                                 Text(path));
        }
    }
    return answer;
}

}  // namespace adr
