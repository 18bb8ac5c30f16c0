#pragma once
// A failed COM call as our Error: the call's name and its HRESULT.

namespace adr::com {

// Throws Error (error 5, source "kv_AdrBridge") when hr is a failure.
void check(long hr, const char* what);

}  // namespace adr::com
