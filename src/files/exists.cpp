#include "files/exists.h"

#include <optional>

#include "config/developer.h"
#include "config/directories.h"
#include "config/ini.h"
#include "db/connection.h"
#include "files/server_exists.h"
#include "files/split_path.h"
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

bool serverExists(ProcessState& st, TextView path) {
    const Text last6 = right(upper(path), 6);
    if (last6 == u".KV3BR") return Server_FileExistsInKVFiles(st, path, u"TEXTE");
    if (last6 == u".KV3AT") return Server_FileExistsInKVFiles(st, path, u"ATX");
    if (last6 == u".KV3ET") return Server_FileExistsInKVFiles(st, path, u"ETX");
    if (last6 == u".KV3L1" || last6 == u".KV3LX" || last6 == u".KV3LR")
        return Server_VorlageExists(st, FileNameOfPath(path, false));

    bool answer = false;
    skip([&] {
        const PathParts parts = SplitPath(st, path);
        const Text name = upper(parts.fileName);
        // These databases live on the server and always exist there.
        if (name == u"ADRESSEN.KV3DB" || name == u"PROJEKT.KV3DB" || name == u"USER.KV3DB") {
            answer = true;
        } else if (equalsNoCase(parts.driveDir + u"\\", GetDirectory(st, u"LBSKIZZE"))) {
            answer = Server_FileExistsInKVFiles(st, path, u"LBSKIZZE");
        } else {
            answer = Server_ProjectFileExists(st, path);
        }
    });
    // A temporary file the server does not know may be on disk.
    if (!answer && contains(path, u'~')) answer = UexistLocal(st, path, false, false);
    return answer;
}

bool localExists(ProcessState& st, TextView path, bool bDir, bool& bQuick) {
    if ((path.back() == u'\\' || path.back() == u':') && !bDir) return false;
    if (st.config.slowAccessFactor == 0) ReadSlowAccessFactor(st);
    const int16_t factor = st.config.slowAccessFactor;
    if (bDir || (!contains(path, u'*') && (!bQuick || factor > 1))) {
        if (factor > 2) bQuick = false;
        return UexistLocal(st, path, bDir, bQuick);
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

bool Uexist(ProcessState& st, TextView path, bool bDir, bool bLocalOnly, bool& bQuick) {
    if (path.empty()) return false;
    bool answer = false;
    skip([&] {
        const Text last4 = right(upper(path), 4);
        const bool onDisk = last4 == u".EXE" || last4 == u".DLL" || last4 == u".INI";
        if (!bLocalOnly && !bDir && !onDisk && IsServerMode(st))
            answer = serverExists(st, path);
        else
            answer = localExists(st, path, bDir, bQuick);
    });
    return answer;
}

bool Uexist(ProcessState& st, TextView path, bool bDir, bool bLocalOnly) {
    bool quick = false;
    return Uexist(st, path, bDir, bLocalOnly, quick);
}

bool UexistLocal(ProcessState& st, TextView path, bool bDir, bool bQuick) {
    if (path.empty()) return false;
    if (path.size() > 2 && !contains(path, u'*') && !contains(path, u'?') && !bDir) {
        const auto first = lengthOf(st, path);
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
            if (!a || (*a & attr::kDirectory)) return false;
        }
        pump(st);
        st.platform.clock.sleepMs(0);
    }

    // A bare drive letter stands for the drive's root.
    Text p = lower(path);
    if (p.size() == 1 && p[0] >= u'a' && p[0] <= u'z') {
        p += u":\\";
    } else if (p.size() == 2 && p >= u"a:" && p <= u"z:") {
        p += u"\\";
    }

    uint32_t attributes = 0;
    for (int i = 0; i < kAttributeReads; ++i) {
        std::optional<uint32_t> a;
        skip([&] { a = st.platform.fs.attributes(p); });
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
