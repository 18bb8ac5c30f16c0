/*
 * Holds the fixed type information of _clsAdrList as a constant table and hands it out as a span;
 * its dispatch ids are the ones AdrListObject::dispatch switches on.
 */
#include "automation/type_info.h"

namespace adr::bus {

namespace {

// Slots run from 7 upward, after those of IUnknown and IDispatch; each property lists its propput
// before its propget, and both share one dispatch id.
constexpr MemberInfo kMembers[] = {
    {"ModulKennung", "propput", 0x68030007, 7},
    {"ModulKennung", "propget", 0x68030007, 8},
    {"DataBasePath", "propput", 0x68030006, 9},
    {"DataBasePath", "propget", 0x68030006, 10},
    {"DBChangeAllowed", "propput", 0x68030005, 11},
    {"DBChangeAllowed", "propget", 0x68030005, 12},
    {"iFlexViewMode_Wanted", "propput", 0x68030004, 13},
    {"iFlexViewMode_Wanted", "propget", 0x68030004, 14},
    {"ISBID_Wanted", "propput", 0x68030003, 15},
    {"ISBID_Wanted", "propget", 0x68030003, 16},
    {"ObjectKey", "propput", 0x68030002, 17},
    {"ObjectKey", "propget", 0x68030002, 18},
    {"PostID", "propput", 0x68030001, 19},
    {"PostID", "propget", 0x68030001, 20},
    {"sVerazovAdaParameter", "propput", 0x68030000, 21},
    {"sVerazovAdaParameter", "propget", 0x68030000, 22},
    {"AdrList_Close", "method", 0x60030008, 23},
    {"AdrList_CloseAll", "method", 0x60030009, 24},
    {"AdrList_Refresh", "method", 0x6003000A, 25},
    {"AdrList_Show", "method", 0x6003000B, 26},
    {"AdrList_TakeData_Hide", "method", 0x6003000C, 27},
    {"CallBack_AdrToClip", "method", 0x6003000D, 28},
    {"CallBack_SendMail", "method", 0x6003000E, 29},
};

}  // namespace

std::span<const MemberInfo> adrListMembers() {
    return kMembers;
}

}  // namespace adr::bus
