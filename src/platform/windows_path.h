#pragma once
// How Windows-form paths land on the host: "X:" through the drive map,
// "\\server\share" below the UNC root, anything else used as it stands with
// backslashes turned into slashes.

#include <filesystem>
#include <map>
#include <string>

#include "platform/environment.h"
#include "text/text.h"

namespace adr {

struct PathMapping {
    // Upper-case drive letter -> host folder.
    std::map<char16_t, std::string> drives;
    std::string uncRoot = "/net";

    // ADRBRIDGE_DRIVES ("C=/srv/kv/c;K=/mnt/k") and ADRBRIDGE_UNC_ROOT.
    static PathMapping fromEnvironment(const Environment& env);

    // The host folder of a drive letter; an unmapped drive X is /mnt/x.
    std::string driveFolder(char16_t letter) const;
    // The host path without the case-insensitive lookup.
    std::filesystem::path literal(TextView path) const;
};

// "X:" at the start of the path: the upper-case letter, else 0.
char16_t driveLetterOf(TextView path);
bool isUncPath(TextView path);

// Walks the path from its root; a component that does not exist as spelled is
// replaced by the one entry of its folder that matches without regard to case.
std::filesystem::path resolveNoCase(const std::filesystem::path& p);

}  // namespace adr
