/*
 * Test helpers: runServer runs a built server program with one switch in a temporary directory and
 * returns its exit status. pumpUntil dispatches this thread's messages until a condition holds or
 * time runs out, so COM calls and events queued to the apartment can arrive.
 */
#include "com/com_test_support.h"

#include "support/run_program.h"
#include "support/temp_dir.h"

#include <windows.h>

namespace adr::test {

int runServer(const std::string& program, const std::string& sw) {
    TempDir dir;
    return runProgram(builtProgram(ADRBRIDGE_BINARY_DIR, program), {sw}, {}, dir.path()).status;
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (!done()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        // Waits at most 50 ms per round so the condition is checked again even without messages;
        // with 120 ms left it waits 50.
        MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                  static_cast<DWORD>(std::min<long long>(ms, 50)), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

}  // namespace adr::test
