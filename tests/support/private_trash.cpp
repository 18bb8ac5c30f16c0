#include "support/private_trash.h"

#include <cstdlib>
#include <memory>

#include "support/temp_dir.h"

namespace adr::test {

std::filesystem::path privateTrash() {
    // Lives until the program ends, and with it the folder.
    static const auto home = std::make_unique<TempDir>();
    static const bool set = ::setenv("XDG_DATA_HOME", (home->path() / "data").c_str(), 1) == 0;
    (void)set;
    return home->path() / "data" / "Trash";
}

int trashedCount(const std::string& name) {
    int n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(privateTrash() / "files", ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string f = it->path().filename().string();
        if (f == name || f.rfind(name + ".", 0) == 0) ++n;
    }
    return n;
}

}  // namespace adr::test
