#pragma once
// The connection point of an object's events: the sinks its clients advise,
// each taken as IDispatch, at most so many. No Windows header here: the COM
// types are only declared.

#include <cstddef>
#include <memory>
#include <vector>

struct _GUID;
struct IConnectionPoint;
struct IDispatch;
struct IUnknown;

namespace adr::com {

class EventSource {
  public:
    // owner: the object whose IConnectionPointContainer hands out the point;
    // the point counts its references on the owner.
    EventSource(IUnknown& owner, const _GUID& events, size_t maxSinks);
    ~EventSource();
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    const _GUID& events() const;
    // The connection point, not AddRef'd.
    IConnectionPoint* point();
    // The sinks of this moment, each AddRef'd: the caller releases them. A
    // handler may advise or unadvise while the event runs.
    std::vector<IDispatch*> sinks() const;
    // Lets a sink go that cannot be reached any more.
    void drop(IDispatch* sink);
    void clear();

  private:
    struct Point;
    std::unique_ptr<Point> point_;
};

}  // namespace adr::com
