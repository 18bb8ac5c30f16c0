/*
 * Writes trace lines to a text file named in the INI's Debug section, by default kvDebug.txt
 * beside the executable. The on/off switch is read once and cached in the process state. The last
 * path written is cached too, so later lines can reuse it. Read and write failures are swallowed
 * by skip.
 */
#include "config/debug_log.h"

#include <iostream>

#include "config/ini.h"
#include "text/convert.h"
#include "text/error.h"
#include "text/strings.h"

namespace adr {

bool IsDebugOn(ProcessState& st) {
    if (st.config.debugOn) return *st.config.debugOn;
    bool on = false;
    skip([&] {
        const Text v =
            st.platform.profile.getString(u"Debug", u"DebugON", kEntryNotFound, 2000, kIniFileName);
        if (v != kEntryNotFound && !v.empty()) {
            const Text t = trim(v);
            // "-1", "1" or "TRUE" (trimmed, any case) turn tracing on. A missing entry or a failed
            // read leaves it off, and that answer is cached as well.
            on = t == u"-1" || t == u"1" || upper(t) == u"TRUE";
        }
    });
    st.config.debugOn = on;
    return on;
}

Text GetDebugFileName(ProcessState& st) {
    Text path;
    skip([&] { path = ReadIniValue(st, u"Debug", u"SaveDebugIN", Variant(Text())).toText(); });
    if (path.empty()) {
        const Text& exe = st.executablePath;
        const size_t cut = exe.find_last_of(u"\\/");
        // An executable path without a separator gives "\kvDebug.txt".
        path = (cut == Text::npos ? Text() : exe.substr(0, cut)) + u"\\kvDebug.txt";
    }
    Text suffix;
    skip([&] {
        suffix = ReadIniValue(st, u"Debug", u"DebugDateiZusatz", Variant(Text())).toText();
    });
    // For example, path "C:\Log\kvDebug.txt" with suffix "_A" gives "C:\Log\kvDebug_A.txt". A path
    // not ending in .txt gets no suffix.
    if (!suffix.empty() && upper(right(path, 4)) == u".TXT")
        path = left(path, path.size() - 4) + suffix + right(path, 4);
    return path;
}

namespace {

void appendDebugLine(ProcessState& st, TextView line, bool newFile, bool keepName) {
    skip([&] {
        // The name is worked out again unless keepName is set, newFile is not, and a path has
        // already been cached.
        const Text path = (!keepName || newFile || st.config.lastDebugPath.empty())
                              ? GetDebugFileName(st)
                              : st.config.lastDebugPath;
        st.platform.fs.appendFile(path, toCp1252(line) + "\r\n", newFile);
        st.config.lastDebugPath = path;
    });
}

}  // namespace

void DebugLog(ProcessState& st, TextView line, bool newFile, bool keepName) {
    if (IsDebugOn(st)) appendDebugLine(st, line, newFile, keepName);
}

void ReportLostWork(ProcessState& st, TextView line) {
    appendDebugLine(st, line, /*newFile=*/false, /*keepName=*/false);
    std::cerr << toUtf8(line) << std::endl;
}

}  // namespace adr
