#pragma once
// Running one bus connection's work on the calling thread, and the message
// loop and clock that the routines' waits use in a process served by the bus.

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <functional>

#include "platform/clock.h"
#include "platform/file_system_wrapper.h"
#include "platform/screen.h"

namespace adr::bus {

class Apartment;

// Processes incoming calls and signals until done() answers true (checked
// after each piece of work) or maxWait has passed. True when done.
bool runLoop(sdbus::IConnection& connection, const std::function<bool()>& done,
             std::chrono::milliseconds maxWait);

// The message loop of a process whose work arrives on one bus connection.
// In the server's work, pump() steps aside for one round of the apartment;
// elsewhere it runs what is pending once (inside a bus callback the bus
// allows no nested processing, and it then does nothing).
class BusMessageLoop : public MessageLoop {
  public:
    explicit BusMessageLoop(sdbus::IConnection& connection, Apartment* apartment = nullptr)
        : connection_(connection), apartment_(apartment) {}
    void pump() override;

  private:
    sdbus::IConnection& connection_;
    Apartment* apartment_;
};

// A clock whose pauses, inside the server's work, let the other work run.
class ApartmentClock : public Clock {
  public:
    ApartmentClock(Clock& base, Apartment& apartment) : base_(base), apartment_(apartment) {}
    double now() const override { return base_.now(); }
    void sleepMs(int ms) override;

  private:
    Clock& base_;
    Apartment& apartment_;
};

// A file system whose slow writes (each ends with the data on the disk), inside
// the server's work, let the other work run: every object of a pick writes its
// storage area, and one object's disk wait must not hold up the others.
class ApartmentFileSystem : public FileSystemWrapper {
  public:
    ApartmentFileSystem(FileSystem& base, Apartment& apartment)
        : FileSystemWrapper(base), apartment_(apartment) {}
    void writeFileAtomic(TextView path, std::string_view bytes) override;
    void appendFile(TextView path, std::string_view bytes, bool truncate = false) override;
    void copyFile(TextView from, TextView to, bool overwrite,
                  const CopyProgress& progress = {}) override;

  private:
    Apartment& apartment_;
};

}  // namespace adr::bus
