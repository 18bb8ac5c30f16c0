/*
 * Resolves directory keys from the "Datei Verzeichnisse" section of the INI and builds full paths
 * of suite programs, some of which live in a DotNet subfolder. Each directory GetDirectory finds
 * is passed to DetectNetworkInstall, which updates st.config.networkMode and networkInstall.
 */
#include "config/directories.h"

#include <algorithm>
#include <array>

#include "config/developer.h"
#include "config/ini.h"
#include "messages/translate.h"
#include "text/error.h"
#include "text/strings.h"

namespace adr {
namespace {

constexpr char16_t kDirSection[] = u"Datei Verzeichnisse";
constexpr size_t kDirBuffer = 255;

// Programs whose executables lie in "DotNet\" below the program directory.
constexpr std::array<TextView, 8> kDotNetPrograms = {
    u"ADRCENTER", u"KVLAUNCHER", u"KVUPDATE",   u"KVDATENIMPORT",
    u"KVBACKUP",  u"KVREPORTS",  u"KVLIZENZEN", u"KVVERSAND",
};

bool isDotNetProgram(TextView upperKey) {
    return std::find(kDotNetPrograms.begin(), kDotNetPrograms.end(), upperKey) !=
           kDotNetPrograms.end();
}

}  // namespace

Text GetDotNetFolder() {
    return u"DotNet\\";
}

Text GetDirectory(ProcessState& st, TextView key, bool quiet, bool dotNet) {
    const Text trimmedKey = trim(key);
    Text dir;
    bool missing = false;
    skip([&] {
        dir = st.platform.profile.getString(kDirSection, trimmedKey, kEntryNotFound, kDirBuffer,
                                            kIniFileName);
        // Only the sentinel marks a missing key. An empty value is a found key.
        missing = dir == kEntryNotFound;
    });
    if (missing) {
        if (!quiet) {
            skip([&] {
                const Text text = u"Eintrag '" + trimmedKey + u"'=.. oder Gruppe [" + kDirSection +
                                  u"] oder Datei '" + kIniFileName + u"' Nicht gefunden !";
                st.platform.ui.messageBox(TRT(st, text), TRT(st, u"INSTALLATIONS-FEHLER"),
                                          mb::kSystemModal + mb::kCritical);
            });
        }
        return Text();
    }
    // For example, "C:\Prog" becomes "C:\Prog\", "D:" stays as it is, and the empty value becomes
    // "\".
    if (dir.empty() || (dir.back() != u':' && dir.back() != u'\\')) dir += u'\\';
    Text result = dotNet ? dir + GetDotNetFolder() : dir;
    // Detection uses the directory without the DotNet folder.
    skip([&] { DetectNetworkInstall(st, dir, upper(key)); });
    return result;
}

void DetectNetworkInstall(ProcessState& st, TextView directory, TextView upperKey) {
    if (upperKey == u"PROGRAMM") return;
    // Mode 1 means network. Mode 2 is set when a test starts and stays 2 when the test finds
    // local. Once mode is 1, nothing here moves it back.
    int16_t& mode = st.config.networkMode;
    skip([&] {
        // A server kind above 1 forces network mode.
        if (st.settings.serverKind() > 1) mode = 1;
    });
    if (mode != 1 &&
        (upperKey == u"PROJEKT" || upperKey == u"LV" || upperKey.empty() || mode == 0)) {
        mode = 2;
        bool remote = false;
        skip([&] {
            const Text start = left(directory, 2);
            // A host path has no drive letter; its own file system decides.
            const Text root =
                (!directory.empty() && directory[0] == u'/') ? Text(directory) : start;
            // A UNC start "\\" counts as remote without asking the drive type.
            remote = start == u"\\\\" || st.platform.fs.driveType(root) == DriveType::Remote;
        });
        if (remote) {
            mode = 1;
        } else {
            skip([&] {
                // A non-empty SYS/Netz entry forces network mode even on a local drive.
                if (!ReadIniValue(st, u"SYS", u"Netz", Variant(Text())).toText().empty()) mode = 1;
            });
        }
    }
    st.config.networkInstall = mode == 1;
}

// For example, "C:\a\b.txt" gives "b.txt", or "b" without extension. "D:file" gives "file", and
// "x.tar.gz" without extension gives "x.tar".
Text FileNameOfPath(TextView path, bool withoutExtension) {
    if (path.empty()) return Text();
    // Host paths use "/" where Windows paths use "\".
    size_t cut = path.find_last_of(u"\\/");
    if (cut == TextView::npos) cut = path.rfind(u':');
    Text name(cut == TextView::npos ? path : path.substr(cut + 1));
    if (withoutExtension) {
        const size_t dot = name.rfind(u'.');
        if (dot != Text::npos) name.resize(dot);
    }
    return name;
}

Text GetEXEmitPfad(ProcessState& st, TextView name) {
    Text result(name);
    // Names of four characters or fewer come back unchanged, as do names without .EXE after the
    // developer box.
    if (name.size() <= 4) return result;
    if (upper(right(name, 4)) != u".EXE") {
        DeveloperMessage(st, u"Bitte .EXE mit angeben", 0, u"GetEXEmitPfad");
        return result;
    }
    skip([&] {
        const Text programKey = upper(FileNameOfPath(name, true));
        const Text folder = GetDirectory(st, u"Programm", /*quiet=*/false, /*dotNet=*/false);
        // For example, "AdrCenter.exe" gives the key ADRCENTER, which is in the list, so the
        // result is the program directory plus "DotNet\AdrCenter.exe".
        result = isDotNetProgram(programKey)
                     ? folder + GetDotNetFolder() + FileNameOfPath(name, false)
                     : folder + FileNameOfPath(name, false);
    });
    return result;
}

}  // namespace adr
