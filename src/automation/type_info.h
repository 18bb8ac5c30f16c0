#pragma once
// The automation type information of _clsAdrList: each member's name, kind,
// dispatch id and vtable slot, in vtable order.

#include <cstdint>
#include <span>

namespace adr::bus {

struct MemberInfo {
    const char* name;
    const char* kind;  // "method", "propget" or "propput"
    int32_t dispId;
    int32_t vtableSlot;  // 0-based; IUnknown and IDispatch take slots 0 to 6
};

std::span<const MemberInfo> adrListMembers();

}  // namespace adr::bus
