#include "automation/bus_loop.h"

#include <poll.h>

#include <algorithm>

#include "automation/apartment.h"

namespace adr::bus {

bool runLoop(sdbus::IConnection& connection, const std::function<bool()>& done,
             std::chrono::milliseconds maxWait) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + maxWait;
    while (true) {
        while (connection.processPendingRequest())
            if (done()) return true;
        if (done()) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto poll = connection.getEventLoopPollData();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        int timeout = poll.getPollTimeout();
        timeout = timeout < 0 ? static_cast<int>(std::min<long long>(left, 1 << 30))
                              : static_cast<int>(std::min<long long>(timeout, left));
        pollfd fd{poll.fd, poll.events, 0};
        ::poll(&fd, 1, timeout);
    }
}

void BusMessageLoop::pump() {
    if (apartment_) return apartment_->yield();
    try {
        while (connection_.processPendingRequest()) {
        }
    } catch (...) {
        // Nested inside a handler: the bus processes nothing there.
    }
}

void ApartmentClock::sleepMs(int ms) {
    apartment_.unlocked([&] { base_.sleepMs(ms); });
}

void ApartmentFileSystem::writeFileAtomic(TextView path, std::string_view bytes) {
    apartment_.unlocked([&] { FileSystemWrapper::writeFileAtomic(path, bytes); });
}

void ApartmentFileSystem::appendFile(TextView path, std::string_view bytes, bool truncate) {
    apartment_.unlocked([&] { FileSystemWrapper::appendFile(path, bytes, truncate); });
}

void ApartmentFileSystem::copyFile(TextView from, TextView to, bool overwrite,
                                   const CopyProgress& progress) {
    apartment_.unlocked([&] { FileSystemWrapper::copyFile(from, to, overwrite, progress); });
}

}  // namespace adr::bus
