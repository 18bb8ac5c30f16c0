#pragma once
// Our stand-in for the suite's progress meter ("zu_Rerozez.kv_Meter"): the
// calls the block copy makes, drawn as a progress window of the user
// interface (a bar on a terminal, a dialog on a desktop, nothing when nobody
// sees it). ADRBRIDGE_PROGRESS_LOG names a file that gets one JSON line per
// call, {"call":"AllgmeterUpdate","args":[43]}, so tests and scripts can
// follow it: the lines reach the file whenever the whole percentage moves
// and at every other call, each write whole lines only. Nothing of it ever
// throws: a meter that fails shows less.

#include <fstream>
#include <memory>

#include "platform/user_interface.h"
#include "runtime/process_state.h"
#include "text/variant.h"

namespace adr {

class Meter {
  public:
    explicit Meter(ProcessState& st) : st_(st) {}
    virtual ~Meter();
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;

    virtual void AllgmeterInit();
    // The owner window (0: none), the title, the text under it and three
    // values of the suite's meter whose meaning lies outside the system.
    virtual void AllgmeterStart(const Variant& hwnd, const Variant& title, const Variant& text,
                                const Variant& from, const Variant& to, const Variant& flag);
    // The percentage done.
    virtual void AllgmeterUpdate(float percent);
    virtual void Stop();

  protected:
    void log(const char* call, std::initializer_list<Variant> args) noexcept;
    // Writes the lines gathered so far.
    void flushLog() noexcept;

    ProcessState& st_;
    std::unique_ptr<ProgressWindow> window_;

  private:
    bool openLog() noexcept;

    std::ofstream log_;
    bool logOpened_ = false;
    std::string pending_;
    int lastPercent_ = -1;
};

// The meter, through the state's factory when one is set. Throws Error 429
// when it cannot be created.
std::unique_ptr<Meter> createMeter(ProcessState& st);

}  // namespace adr
