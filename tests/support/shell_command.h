#pragma once
// Running a built program through the shell, as an operator types it, and
// reading back what it printed.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace adr::test {

struct Outcome {
    int status;
    std::string out, err;
};

// The text as one shell word, whatever it holds.
inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the command line with no input; its output goes through files in dir.
inline Outcome runCommand(const std::string& command, const std::filesystem::path& dir) {
    const auto out = dir / "command.out";
    const auto err = dir / "command.err";
    const std::string line =
        command + " >" + quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null";
    const int rc = std::system(line.c_str());
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(out), slurp(err)};
}

}  // namespace adr::test
