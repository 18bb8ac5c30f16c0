#include "files/exists.h"

#include "config/directories.h"
#include "config/server_mode.h"
#include "files/server_exists.h"
#include "files/split_path.h"
#include "text/error.h"
#include "text/strings.h"

namespace adr {

namespace {

bool contains(TextView s, char16_t c) {
    return s.find(c) != TextView::npos;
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
            answer = existsOnDisk(st, path, bDir, bQuick);
    });
    return answer;
}

bool Uexist(ProcessState& st, TextView path, bool bDir, bool bLocalOnly) {
    bool quick = false;
    return Uexist(st, path, bDir, bLocalOnly, quick);
}

}  // namespace adr
