// File copies against cp, in one run: UFileCopy of 100 MB on its plain
// route (target: at least 0.8 of cp's throughput), CopyWithMeter of 100 MB
// with the meter logging to a file (at least 0.5), and the shell copy of a
// folder of 1,000 small files against cp -r (at most 2 times its time).
// Each is timed best of five; the ratios are printed.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "files/file_copy.h"
#include "files/shell_file_op.h"
#include "platform/posix_platform.h"
#include "runtime/process_state.h"
#include "runtime/suite_settings.h"
#include "text/convert.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(const std::function<void()>& before, const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        before();
        const auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

void sh(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::exit(1);
    }
}

}  // namespace

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("adrbridge-bench-copy-" + std::to_string(::getpid()));
    fs::create_directories(dir / "c");
    const std::string c = (dir / "c").string();
    adr::MapEnvironment env;
    env.set("ADRBRIDGE_DRIVES", "C=" + c);
    env.set("ADRBRIDGE_WINDOWS_DIR", dir.string());
    env.set("ADRBRIDGE_UI", "none");
    env.set("ADRBRIDGE_PROGRESS", "none");
    env.set("ADRBRIDGE_PROGRESS_LOG", (dir / "progress.log").string());
    adr::PosixPlatform posix(env);
    adr::EnvSuiteSettings settings(env);
    adr::ProcessState st(posix.platform(), settings);

    {
        std::ofstream big(dir / "c/big.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (int i = 0; i < 100; ++i)
            big.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    fs::create_directories(dir / "c/small");
    for (int i = 0; i < 1000; ++i)
        std::ofstream(dir / "c/small" / ("f" + std::to_string(i) + ".txt"))
            << std::string(200 + i, 'x');
    sh("sync");

    auto removeTarget = [&] {
        fs::remove(dir / "c/big2.bin");
        fs::remove(dir / "progress.log");
    };
    const double cp = seconds(removeTarget, [&] { sh("cp " + c + "/big.bin " + c + "/big2.bin"); });
    const double plain = seconds(removeTarget, [&] {
        adr::Text src = u"C:\\big.bin", dst = u"C:\\big2.bin";
        int32_t lError = 0;
        // No flags: a file this large goes to the shell's copy, whose window
        // nobody sees here.
        adr::UFileCopy(st, src, dst, lError, {.bNoMessage = true});
        if (lError != 0) {
            std::fprintf(stderr, "UFileCopy: %d\n", lError);
            std::exit(1);
        }
    });
    const double meter = seconds(removeTarget, [&] {
        adr::CopyWithMeter(st, u"C:\\big.bin", u"C:\\big2.bin", false, true, true);
    });
    auto removeTree = [&] { fs::remove_all(dir / "c/small2"); };
    const double cpr = seconds(removeTree, [&] { sh("cp -r " + c + "/small " + c + "/small2"); });
    const double shell = seconds(removeTree, [&] {
        adr::Text from = u"C:\\small", to = u"C:\\small2";
        std::optional<adr::Error> e;
        if (!adr::ShellFileOp(st, 2, from, to, false, true, 0, true, &e)) {
            std::fprintf(stderr, "ShellFileOp: %d\n", e ? e->number() : 0);
            std::exit(1);
        }
    });
    const std::string log = (dir / "progress.log").string();
    std::printf("cp 100 MB:             %.3f s\n", cp);
    std::printf("UFileCopy 100 MB:      %.3f s  throughput ratio %.2f (target >= 0.8)\n", plain,
                cp / plain);
    std::printf("CopyWithMeter 100 MB:  %.3f s  throughput ratio %.2f (target >= 0.5)\n", meter,
                cp / meter);
    std::printf("cp -r 1,000 files:     %.3f s\n", cpr);
    std::printf("ShellFileOp 1,000:     %.3f s  time ratio %.2f (target <= 2)\n", shell,
                shell / cpr);
    fs::remove_all(dir);
    return 0;
}
