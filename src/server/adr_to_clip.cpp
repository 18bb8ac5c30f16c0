#include "server/adr_to_clip.h"

#include <unordered_map>

#include "config/ini.h"
#include "db/connection.h"
#include "db/sql.h"
#include "messages/translate.h"
#include "platform/regional_settings.h"
#include "text/error.h"
#include "text/number.h"
#include "text/strings.h"

namespace adr {
namespace {

// Failures one record may retry with a shorter field name.
constexpr int kMostFailuresPerRecord = 50;

std::vector<Text> splitAt(TextView s, char16_t sep) {
    std::vector<Text> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = s.find(sep, from);
        parts.emplace_back(s.substr(from, at == TextView::npos ? TextView::npos : at - from));
        if (at == TextView::npos) return parts;
        from = at + 1;
    }
}

// What follows the first c, or all of s when there is none.
TextView afterFirst(TextView s, char16_t c) {
    const size_t at = s.find(c);
    return at == TextView::npos ? s : s.substr(at + 1);
}

// An id of the list as a 32-bit number: 13 when it is none, 6 when it does not fit.
int32_t idNumber(TextView part) {
    if (!isNumeric(part)) throw Error(err::kTypeMismatch);
    const auto n = toInt32(val(part));
    if (!n) throw Error(err::kOverflow);
    return *n;
}

// The mask after its character codes, as pieces of text and placeholders,
// in the order the scan finds them. Only the mask's own text is scanned.
struct MaskPlan {
    struct Piece {
        Text text;
        int token = -1;  // -1: text
    };
    std::vector<Text> tokens;
    std::vector<Piece> pieces;
};

MaskPlan planMask(TextView mask) {
    Text work = replace(mask, u"{13}", u"\r");
    work = replace(work, u"{10}", u"\n");
    work = replace(work, u"{9}", u"\t");
    MaskPlan plan;
    std::vector<MaskPlan::Piece> pieces{{std::move(work), -1}};
    for (;;) {
        size_t at = 0, p1 = TextView::npos;
        for (; at < pieces.size(); ++at) {
            if (pieces[at].token >= 0) continue;
            p1 = pieces[at].text.find(u'{');
            if (p1 != TextView::npos) break;
        }
        if (p1 == TextView::npos) break;
        const size_t p2 = pieces[at].text.find(u'}', p1);
        if (p2 == TextView::npos) break;
        const int token = static_cast<int>(plan.tokens.size());
        plan.tokens.push_back(pieces[at].text.substr(p1 + 1, p2 - p1 - 1));
        const Text placeholder = u"{" + plan.tokens.back() + u"}";
        std::vector<MaskPlan::Piece> next;
        next.reserve(pieces.size() + 2);
        for (auto& piece : pieces) {
            if (piece.token >= 0) {
                next.push_back(std::move(piece));
                continue;
            }
            size_t from = 0, hit;
            while ((hit = piece.text.find(placeholder, from)) != TextView::npos) {
                if (hit > from) next.push_back({piece.text.substr(from, hit - from), -1});
                next.push_back({Text(), token});
                from = hit + placeholder.size();
            }
            if (from < piece.text.size()) next.push_back({piece.text.substr(from), -1});
        }
        pieces = std::move(next);
    }
    plan.pieces = std::move(pieces);
    return plan;
}

// The columns of an open recordset by name, found without regard to letter case.
class Columns {
  public:
    explicit Columns(dao::Recordset& rs) : rs_(rs) {
        const int32_t n = rs.fieldCount();
        typeCodes_.assign(static_cast<size_t>(n), 0);
        for (int32_t i = 0; i < n; ++i) byName_.emplace(upper(rs.field(i)->name()), i);
    }
    // Throws 3265 for a name the recordset lacks, as the recordset does.
    Variant value(ProcessState& st, TextView name) {
        const auto it = byName_.find(upper(name));
        if (it == byName_.end()) throw Error(err::kJetItemNotFound);
        const auto field = rs_.field(it->second);
        return FieldValue(st, field.get(), typeCodes_[static_cast<size_t>(it->second)]);
    }

  private:
    dao::Recordset& rs_;
    std::unordered_map<Text, int32_t> byName_;
    std::vector<int32_t> typeCodes_;
};

bool contactsOwnEmpty(TextView fieldName) {
    return fieldName == u"SB_Strasse" || fieldName == u"SB_PLZ" || fieldName == u"SB_Ort";
}

}  // namespace

int32_t CountOccurrences(const Variant& text, TextView part) {
    if (part.empty()) return 0;
    const Text t = text.isNull() ? Text() : text.toText();
    int32_t n = 0;
    for (size_t at = t.find(part); at != Text::npos; at = t.find(part, at + part.size())) ++n;
    return n;
}

Text BuildFieldList(const std::vector<dao::FieldDef>& fields, TextView sourceTable,
                    int32_t attrMask, int32_t skipType1, int32_t skipType2, int32_t skipType3,
                    int32_t skipType4, int32_t skipType5, Text& exclusions, bool plainNames) {
    exclusions = u"," + upper(exclusions) + u",";
    Text list;
    for (const auto& f : fields) {
        if (attrMask != 0 && (f.attributes & attrMask) == attrMask) continue;
        const int32_t t = f.type;
        if (t == skipType1 || t == skipType2 || t == skipType3 || t == skipType4 || t == skipType5)
            continue;
        if (exclusions.find(u"," + upper(f.name) + u",") != Text::npos) continue;
        list += plainNames ? u"," + f.name : u"," + Text(sourceTable) + u"." + f.name;
    }
    return list.empty() ? list : list.substr(1);
}

std::optional<bool> FormatToClipboard(ProcessState& st, dao::Database* db, int16_t mode,
                                      Text& idList) {
    std::unique_ptr<dao::Recordset> rs;
    try {
        if (!db) throw Error(err::kObjectNotSet);
        Text excluded = u"Aktualisierung,LastUser";
        const Text adrFields =
            BuildFieldList(db->tableDef(u"ADR")->fields(), u"ADR", 0, dao::type::kLongBinary,
                           dao::type::kBinary, dao::type::kMemo, 0, 0, excluded, true);
        excluded = u"Aktualisierung,LastUser";
        const Text sbFields =
            BuildFieldList(db->tableDef(u"SB")->fields(), u"SB", 0, dao::type::kLongBinary,
                           dao::type::kBinary, 0, 0, 0, excluded, true);
        const bool contacts = mode == 2;
        const Text mask = ReadIniValue(st, kMaskSection, contacts ? kSbMaskKey : kAdrMaskKey,
                                       Variant(Text(contacts ? kSbMaskDefault : kAdrMaskDefault)))
                              .toText();
        if (mask.empty()) return std::nullopt;
        st.platform.clipboard.clear();

        // The query asks for every id as the list has it, 0 included; the
        // records are counted without the 0s. Ids go in as numbers only.
        Text asked;
        const std::vector<Text> parts = splitAt(idList, u',');
        idList.clear();
        for (const Text& part : parts) {
            const int32_t id = idNumber(part);
            asked += (asked.empty() ? u"" : u",") + intToText(id);
            if (id != 0) idList += part + u",";
        }
        if (idList.empty()) return std::nullopt;
        idList.pop_back();
        const int32_t n = CountOccurrences(Variant(idList), u",") + 1;
        const Text query =
            contacts ? u"SELECT " + adrFields + u"," + sbFields +
                           u" FROM ADR INNER JOIN SB ON ADR.ID = SB.SB_AdrID WHERE SB_ID IN (" +
                           asked + u")"
                     : u"SELECT " + adrFields + u" FROM ADR  WHERE ID IN (" + asked + u")";

        if (!OpenRs(st, rs, *db, query, dao::kOpenDynaset, 0, false) || rs->recordCount() == 0) {
            CloseRs(st, rs);
            return std::nullopt;
        }
        const MaskPlan plan = planMask(mask);
        const RegionalSettings regional = regionalSettings(st.platform.env);
        Columns columns(*rs);
        std::vector<Text> values(plan.tokens.size());
        Text output;
        for (int32_t k = 1; k <= n; ++k) {
            int failures = 0;
            for (size_t t = 0; t < plan.tokens.size(); ++t) {
                Text fieldName(afterFirst(plan.tokens[t], u'.'));
                if (contacts && contactsOwnEmpty(fieldName) &&
                    columns.value(st, fieldName).toText().empty())
                    fieldName.erase(0, 3);  // the address's own street, postcode or town
                for (;;) {
                    try {
                        values[t] = regionalText(columns.value(st, fieldName), regional);
                        break;
                    } catch (...) {
                        ++failures;
                        if (fieldName.find(u'.') == Text::npos ||
                            failures >= kMostFailuresPerRecord)
                            throw;
                        fieldName = Text(afterFirst(fieldName, u'.'));
                    }
                }
            }
            for (const auto& piece : plan.pieces)
                output += piece.token < 0 ? piece.text : values[static_cast<size_t>(piece.token)];
            output += u"\n\r";
            rs->moveNext();
        }
        st.platform.clipboard.setText(output);
        return !output.empty();
    } catch (...) {
        const Error e = toError(std::current_exception());
        skip([&] {
            st.platform.ui.messageBox(
                TRT(st, u"Fehler beim der Übernahme der Adressen") + u"\r\n" + e.description(),
                u"kv_AdrBridge", mb::kCritical);
        });
        CloseRs(st, rs);
        return std::nullopt;
    }
}

bool AdrToClipAddresses(ProcessState& st, TextView dataBasePath, Text& sIdList) {
    if (sIdList.empty() || sIdList == u"-1") return false;
    std::shared_ptr<dao::Database> db;
    skip([&] { db = OpenDb(st, dataBasePath); });
    bool result = false;
    skip([&] { result = FormatToClipboard(st, db.get(), 1, sIdList).value_or(false); });
    return result;
}

bool AdrToClipContacts(ProcessState& st, TextView dataBasePath, TextView sIdList) {
    Text list(sIdList);
    if (list == u"-1") return false;
    if (list.find(u',') == Text::npos) {
        list = Text(afterFirst(list, u';'));
    } else {
        list += u",";
        const int32_t n = CountOccurrences(Variant(list), u",");
        const std::vector<Text> parts = splitAt(list, u',');
        Text ids;
        for (int32_t i = 0; i < n; ++i)
            ids += Text(afterFirst(parts[static_cast<size_t>(i)], u';')) + u",";
        ids.pop_back();
        list = std::move(ids);
    }
    std::shared_ptr<dao::Database> db;
    skip([&] { db = OpenDb(st, dataBasePath); });
    bool result = false;
    skip([&] { result = FormatToClipboard(st, db.get(), 2, list).value_or(false); });
    return result;
}

}  // namespace adr
