#include "files/split_path.h"

#include "text/error.h"
#include "text/strings.h"

namespace adr {

namespace {

Text driveOf(TextView path) {
    const size_t colon = path.find(u':');
    return colon == TextView::npos ? Text() : Text(path.substr(0, colon + 1));
}

// "C:x.txt" means x.txt in drive C:'s current folder. The host keeps a
// current folder for no drive but its own: on another drive the root stands
// for it, and a host folder is never put in front of a drive letter.
Text driveRelativeFolder(TextView drive, const Text& current) {
    const Text currentDrive = driveOf(current);
    if (!currentDrive.empty() && equalsNoCase(currentDrive, drive))
        return Text(drive) + current.substr(currentDrive.size());
    return Text(drive) + u"\\";
}

}  // namespace

PathParts SplitPath(ProcessState& st, TextView path) {
    PathParts p;
    Text full(path);
    if (full.find(u'\\') == Text::npos) {
        Text current;
        skip([&] { current = st.platform.fs.currentDirectory(); });
        const Text drive = driveOf(full);
        if (!drive.empty()) {
            current = driveRelativeFolder(drive, current);
            full = full.substr(drive.size());
        }
        if (current.empty() || current.back() != u'\\') current += u'\\';
        full = current + full;
    }

    // The drive text that is part of the path itself.
    const Text ownDrive = driveOf(full);
    if (!ownDrive.empty()) {
        p.drive = ownDrive;
    } else if (!full.starts_with(u"\\\\")) {
        Text current;
        skip([&] { current = st.platform.fs.currentDirectory(); });
        p.drive = driveOf(current);
    }

    // The last "\" ends the directory, or the drive's ":" when no "\" follows it.
    size_t sep = full.rfind(u'\\');
    if (sep == Text::npos || sep < ownDrive.size())
        sep = ownDrive.empty() ? Text::npos : ownDrive.size() - 1;
    const size_t nameStart = sep == Text::npos ? 0 : sep + 1;
    p.fileName = full.substr(nameStart);
    if (sep != Text::npos && sep + 1 > ownDrive.size()) {
        p.dir = full.substr(ownDrive.size(), sep + 1 - ownDrive.size());
        if (p.dir.size() > 1 && p.dir.back() == u'\\') p.dir.pop_back();
    }
    p.driveDir = p.drive + p.dir;

    const size_t dot = p.fileName.rfind(u'.');
    if (dot != Text::npos && dot >= 1) {
        p.baseName = p.fileName.substr(0, dot);
        p.ext = p.fileName.substr(dot + 1);
    } else {
        p.baseName = p.fileName;
    }
    return p;
}

}  // namespace adr
