#pragma once
// The system's text: UTF-16 code units, as the automation strings it mirrors,
// so that character counts and positions mean what the routines say.

#include <string>
#include <string_view>

namespace adr {

using Text = std::u16string;
using TextView = std::u16string_view;

// The separator between start parameters and between ids in the clip store:
// character 158 of Windows-1252.
inline constexpr char16_t kSeparator = u'\u017E';

}  // namespace adr
