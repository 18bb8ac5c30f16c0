#pragma once
// A COM interface pointer that is released at the end of its scope. No
// Windows header here: any type with Release() will do.

namespace adr::com {

template <class T>
struct ComRef {
    T* p = nullptr;

    ComRef() = default;
    // Takes over a reference the caller holds.
    explicit ComRef(T* taken) : p(taken) {}
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { reset(); }

    void reset() {
        if (p) p->Release();
        p = nullptr;
    }
    T* operator->() const { return p; }
    // Where a call that hands out an interface puts it.
    void** out() { return reinterpret_cast<void**>(&p); }
};

}  // namespace adr::com
