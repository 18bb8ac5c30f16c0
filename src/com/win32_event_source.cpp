/*
 * Implements a single connection point for an object's event interface, keeping its sinks in a map
 * ordered by cookie inside Point. Point borrows the owner's reference count and QueryInterface, so
 * it has no lifetime of its own apart from the EventSource that holds it. EventSource reads the
 * same map to hand out AddRef'd snapshots, to drop one sink, and to release every sink on
 * destruction.
 */
#include "com/win32_event_source.h"

#include <map>

#include <windows.h>

#include <ocidl.h>
#include <olectl.h>

namespace adr::com {

struct EventSource::Point final : public IConnectionPoint {
    Point(IUnknown& owner, const GUID& events, size_t maxSinks)
        : owner(owner), events(events), maxSinks(maxSinks) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IConnectionPoint) return E_NOINTERFACE;
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    // Reference counting goes to the owner, so a client holding the point keeps the owning object
    // alive.
    ULONG STDMETHODCALLTYPE AddRef() override { return owner.AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner.Release(); }
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
        if (!iid) return E_POINTER;
        *iid = events;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    GetConnectionPointContainer(IConnectionPointContainer** out) override {
        return owner.QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(out));
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
        if (!cookie) return E_POINTER;
        *cookie = 0;
        if (!sink) return E_POINTER;
        if (sinks.size() >= maxSinks) return CONNECT_E_ADVISELIMIT;
        IDispatch* d = nullptr;
        // The sink is kept as the event interface when it offers one, otherwise as plain
        // IDispatch; either way the map owns the reference QueryInterface added.
        if (FAILED(sink->QueryInterface(events, reinterpret_cast<void**>(&d))) &&
            FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))))
            return CONNECT_E_CANNOTCONNECT;
        *cookie = nextCookie++;
        sinks.emplace(*cookie, d);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
        const auto it = sinks.find(cookie);
        if (it == sinks.end()) return CONNECT_E_NOCONNECTION;
        IDispatch* d = it->second;
        // Erased before the release, so a release that calls back into the point finds no entry
        // for this cookie.
        sinks.erase(it);
        d->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

    IUnknown& owner;
    const GUID events;
    const size_t maxSinks;
    std::map<DWORD, IDispatch*> sinks;
    DWORD nextCookie = 1;
};

EventSource::EventSource(IUnknown& owner, const _GUID& events, size_t maxSinks)
    : point_(std::make_unique<Point>(owner, events, maxSinks)) {}

EventSource::~EventSource() {
    clear();
}

const _GUID& EventSource::events() const {
    return point_->events;
}

IConnectionPoint* EventSource::point() {
    return point_.get();
}

std::vector<IDispatch*> EventSource::sinks() const {
    std::vector<IDispatch*> now;
    for (const auto& [cookie, d] : point_->sinks) {
        // Each entry is AddRef'd, so the snapshot stays valid while handlers advise or unadvise.
        d->AddRef();
        now.push_back(d);
    }
    return now;
}

void EventSource::drop(IDispatch* sink) {
    for (auto it = point_->sinks.begin(); it != point_->sinks.end(); ++it) {
        // Only the first entry with that pointer goes; a sink advised twice keeps its other
        // cookie.
        if (it->second != sink) continue;
        it->second->Release();
        point_->sinks.erase(it);
        return;
    }
}

void EventSource::clear() {
    for (auto& [cookie, d] : point_->sinks) d->Release();
    point_->sinks.clear();
}

}  // namespace adr::com
