#pragma once
// Addresses (table ADR) or contact persons (table SB with their address) as
// text on the clipboard, one text per record made from a mask of the INI
// file ("Adr-Center\ExtendedOptions": AdrToClipMask, SBToClipMask). A mask
// holds placeholders {TABLE.Field} and the character codes {13}, {10}, {9}.
//
// Placeholders are filled from the mask's own text only: a value put in is
// text and never read as a placeholder again, even when it holds "{...}" or
// its own placeholder, so the fill ends for every database content. A "{"
// whose "}" lies only beyond a filled value ends the scan, as a "{" without
// any "}" after it does.
//
// Dates, booleans and decimal numbers are written by the user's regional
// settings (platform/regional_settings.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/dao/dao.h"
#include "runtime/process_state.h"
#include "text/text.h"
#include "text/variant.h"

namespace adr {

inline constexpr char16_t kMaskSection[] = u"Adr-Center\\ExtendedOptions";
inline constexpr char16_t kAdrMaskKey[] = u"AdrToClipMask";
inline constexpr char16_t kSbMaskKey[] = u"SBToClipMask";
inline constexpr char16_t kAdrMaskDefault[] =
    u"{ADR.Bezeichnung}{13}{10}{ADR.Name1}{13}{10}{ADR.Name2}{13}{10}{ADR.Strasse}{13}{10}"
    u"{ADR.PLZ}  {ADR.Ort}{13}{10}";
inline constexpr char16_t kSbMaskDefault[] =
    u"{ADR.Bezeichnung}{13}{10}{ADR.Name1}{13}{10}{ADR.Name2}{13}{10}{ADR.Strasse}{13}{10}"
    u"{ADR.PLZ} {ADR.Ort}{13}{10}{13}{10}Zu Hd. {SB.SB_Titel} {SB.SB_Name}{13}{10}";

// The number of non-overlapping occurrences of part in text, case-sensitive;
// 0 for an empty part. Null counts as the empty text.
int32_t CountOccurrences(const Variant& text, TextView part);

// The columns of a table to select, comma-separated: every field except those
// whose attributes hold all bits of a non-zero attrMask, whose type is one of
// the five skip types, or whose name is in exclusions (comma-separated, any
// letter case; the caller's text becomes ",UPPER,CASED,"). plainNames false
// writes each as sourceTable.Name.
Text BuildFieldList(const std::vector<dao::FieldDef>& fields, TextView sourceTable,
                    int32_t attrMask, int32_t skipType1, int32_t skipType2, int32_t skipType3,
                    int32_t skipType4, int32_t skipType5, Text& exclusions, bool plainNames);

// Formats the records of idList (numeric ids separated by ","; mode 1
// addresses, 2 contact persons) by their mask and puts the texts on the
// clipboard, each followed by a line feed and a carriage return. idList
// becomes the ids that are not 0. True when text was put there; nullopt when
// the routine ended early or on a failure (shown in a box; the clipboard is
// left empty once the records are being read).
std::optional<bool> FormatToClipboard(ProcessState& st, dao::Database* db, int16_t mode,
                                      Text& idList);

// The two routes of CallBack_AdrToClip. The address route writes the cleaned
// id list back into sIdList; the contact route works on a copy of it.
bool AdrToClipAddresses(ProcessState& st, TextView dataBasePath, Text& sIdList);
bool AdrToClipContacts(ProcessState& st, TextView dataBasePath, TextView sIdList);

}  // namespace adr
