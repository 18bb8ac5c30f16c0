#include "files/shell_file_op.h"

#include "config/directories.h"
#include "config/server_mode.h"
#include "files/exists.h"
#include "files/server_routes.h"
#include "files/shell_paths.h"
#include "messages/error_report.h"
#include "messages/translate.h"
#include "platform/shell_file_operation.h"
#include "text/strings.h"

namespace adr {

namespace {

// The shell's "no error" besides 0.
constexpr int32_t kShellAlsoFine = 7;
// A cancel and a copy that did not arrive.
constexpr int32_t kOperationFailed = -1;

bool hasWildcard(TextView s) {
    return s.find_first_of(u"*?") != TextView::npos;
}

// The path without its file name, "\" kept: "C:\Strukturen\" of "C:\Strukturen\x.KV3ST".
Text folderPart(TextView path) {
    const Text name = FileNameOfPath(path, false);
    return Text(path.substr(0, path.size() - std::min(path.size(), name.size())));
}

// Whether the attributes say directory: they equal themselves with its bit added.
bool isDirectory(ProcessState& st, TextView path) {
    bool dir = false;
    skip([&] {
        const uint32_t a = st.platform.fs.attributes(path);
        dir = (a | attr::kDirectory) == a;
    });
    return dir;
}

// The copy arrived: every entry of sFrom is there under its target.
// wasDirectory: the one target was a directory before the copy. A folder
// copied to a new name makes that directory itself, and is not looked for
// inside it.
std::optional<Error> arrivalCheck(ProcessState& st, TextView sFrom, Text& sTo, bool wasDirectory) {
    const int32_t sources = listCount(sFrom);
    const int32_t targets = listCount(sTo);
    const bool toDirectory =
        (sources > 1 && targets == 1) ||
        (targets == 1 && (wasDirectory || (isDirectory(st, listEntry(sTo, 1)) &&
                                           !isDirectory(st, listEntry(sFrom, 1)))));
    if (toDirectory && !sTo.ends_with(u'\\')) {
        // The target lies in sTo up to a trailing NUL; the "\" goes after its path.
        const bool nul = sTo.ends_with(u'\0');
        if (nul) sTo.pop_back();
        sTo += u'\\';
        if (nul) sTo += u'\0';
    }
    // Several sources with a different number of targets (the shell is given
    // them as several targets): each source goes into the folder at its place.
    const bool intoEach = !toDirectory && sources > 1 && targets > 1 && sources != targets;
    for (int32_t i = 1; i <= sources; ++i) {
        const Text entry = listEntry(sFrom, i);
        Text expected;
        if (toDirectory) {
            expected = listEntry(sTo, 1) + FileNameOfPath(entry, false);
        } else if (intoEach) {
            expected = listEntry(sTo, i);
            if (!expected.ends_with(u'\\')) expected += u'\\';
            expected += FileNameOfPath(entry, false);
        } else {
            expected = listEntry(sTo, i);
        }
        // A copied folder is there as a folder.
        if (!Uexist(st, expected, isDirectory(st, entry)))
            return Error(kOperationFailed, TRT(st, u"Datei-Operation fehlgeschlagen"), expected);
    }
    return std::nullopt;
}

}  // namespace

Text operationName(int32_t lOperation) {
    switch (lOperation) {
        case 1:
            return u"Verschieben";
        case 2:
            return u"Kopieren";
        case 3:
            return u"Löschen";
        case 4:
            return u"Umbenennen";
        default:
            return Text();
    }
}

bool ShellFileOp(ProcessState& st, int32_t lOperation, Text& sFrom, Text& sTo, bool bConfirm,
                 bool bNoErrorMessages, int32_t lFlags, bool bNoProgress,
                 std::optional<Error>* lastError) {
    std::optional<Error> pending;
    ShellFileRequest request;
    bool requestMade = false;
    for (;;) {
        try {
            if (!requestMade) {
                // The flags add up, as the shell's callers have always summed them.
                int32_t flags = lFlags + fof::kNoConfirmMkdir;
                if (sTo.find(u'\0') != Text::npos) flags += fof::kMultiDestFiles;
                if (!bConfirm) flags += fof::kNoConfirmation;
                if (bNoErrorMessages) flags += fof::kNoErrorUi;
                if (bNoProgress) flags += fof::kSilent;

                // Structure files of a server installation are copied inside the server.
                if (lOperation == fo::kCopy && IsServerMode(st))
                    if (ServerFileRoutes* routes = serverFileRoutes(st))
                        if (folderPart(sFrom) == GetDirectory(st, u"STRUKTUREN")) {
                            routes->copyStructure(FileNameOfPath(sFrom, true),
                                                  FileNameOfPath(sTo, true));
                            if (lastError) lastError->reset();
                            return true;
                        }

                request.wFunc = static_cast<uint32_t>(lOperation);
                request.pFrom = sFrom + Text(2, u'\0');
                request.pTo = sTo + Text(2, u'\0');
                request.fFlags = static_cast<uint16_t>(flags);
                requestMade = true;
            }
            request.fAnyOperationsAborted = false;
            const bool wasDirectory = lOperation == fo::kCopy && listCount(sTo) == 1 &&
                                      isDirectory(st, listEntry(sTo, 1));
            const int32_t r = st.platform.shell.fileOperation(request);
            if (r != 0 && r != kShellAlsoFine) {
                pending = Error(r, TRT(st, u"Datei-Operation fehlgeschlagen"));
            } else if (request.fAnyOperationsAborted) {
                pending = Error(kOperationFailed, TRT(st, u"Abbruch durch den Benutzer"));
            } else if (lOperation == fo::kCopy && !hasWildcard(sFrom)) {
                pending = arrivalCheck(st, sFrom, sTo, wasDirectory);
            }
            if (!pending) {
                if (lastError) lastError->reset();
                return true;
            }
        } catch (...) {
            pending = toError(std::current_exception());
        }
        if (bNoErrorMessages) break;
        int32_t answer = 0;
        skip([&] {
            const Text text =
                u"\n\r\nQuelle: " + shownList(sFrom) + u"\r\nZiel:     " + shownList(sTo);
            const Text title =
                TRT(st, u"Fehler beim " + operationName(lOperation) + u" von Dateien...") + u"   " +
                programTitleName(st);
            answer = ShowError(st, pending, text, title);
        });
        if (answer != mb::kRetry) break;
        pending.reset();
    }
    if (lastError) *lastError = pending;
    return false;
}

}  // namespace adr
