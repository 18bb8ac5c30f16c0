#pragma once
// What the COM tests share: COM pointers released at the end of their
// scope, the servers registered, and a wait that lets the apartment run.
// No Windows header here.

#include <chrono>
#include <functional>
#include <string>

#include "com/win32_com_ref.h"

namespace adr::test {

// A COM pointer released at the end of its scope.
template <class T>
using Ptr = com::ComRef<T>;

// Runs a built server program (kv_AdrBridge, adrpost) with one switch; its
// exit code.
int runServer(const std::string& program, const std::string& sw);

// Runs the thread's messages (calls and events from other processes) until
// done() or the time is over; whether done() came true.
bool pumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds time = std::chrono::seconds(20));

}  // namespace adr::test
