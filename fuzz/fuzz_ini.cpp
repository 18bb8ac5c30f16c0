// The INI reader and writer on arbitrary bytes. Checks that reading never
// fails, that an unchanged file is written back byte for byte, and that
// setting one key changes that key only.
//
// Input: file bytes, optionally followed by "\0\0section\0key\0value" to set.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_document.h"
#include "text/convert.h"
#include "text/strings.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

std::vector<std::string_view> splitNul(std::string_view s) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (out.size() < 3) {
        const size_t end = s.find('\0', pos);
        out.push_back(s.substr(pos, end == std::string_view::npos ? s.npos : end - pos));
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return out;
}

adr::TextView trimmed(adr::TextView v) {
    while (!v.empty() && (v.front() == u' ' || v.front() == u'\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == u' ' || v.back() == u'\t')) v.remove_suffix(1);
    return v;
}

adr::Text trimmedUnquoted(adr::TextView v) {
    v = trimmed(v);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return adr::Text(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find(std::string_view("\0\0", 2));
    const std::string_view file = input.substr(0, cut);
    const std::string_view command = cut == std::string_view::npos ? std::string_view(
                                                                         "SYS\0Netz\0"
                                                                         "1",
                                                                         10)
                                                                   : input.substr(cut + 2);
    const auto parts = splitNul(command);
    const adr::Text section = adr::fromCp1252(parts[0]);
    const adr::Text key = adr::fromCp1252(parts.size() > 1 ? parts[1] : "");
    const adr::Text value = adr::fromCp1252(parts.size() > 2 ? parts[2] : "");

    const adr::IniDocument doc = adr::IniDocument::parse(file);
    check(doc.serialize() == file);

    // Keys the file already has, to see that they survive the write.
    static const char16_t* const kProbes[][2] = {{u"SYS", u"Netz"},
                                                 {u"SYS", u"Zugriff_Slow"},
                                                 {u"Debug", u"DebugON"},
                                                 {u"Datei Verzeichnisse", u"Programm"},
                                                 {u"A", u"b"}};
    std::vector<std::optional<adr::Text>> before;
    for (const auto& p : kProbes) before.push_back(doc.get(p[0], p[1]));

    if (!adr::IniDocument::validSection(section) || !adr::IniDocument::validKey(key) ||
        !adr::IniDocument::validValue(value))
        return 0;
    adr::IniDocument changed = doc;
    changed.set(section, key, value);
    const adr::IniDocument reread = adr::IniDocument::parse(changed.serialize());
    const auto got = reread.get(section, key);
    check(got.has_value());
    check(*got == trimmedUnquoted(value));
    for (size_t i = 0; i < std::size(kProbes); ++i) {
        const auto& p = kProbes[i];
        const bool same =
            adr::equalsNoCase(p[0], trimmed(section)) && adr::equalsNoCase(p[1], trimmed(key));
        if (!same) check(reread.get(p[0], p[1]) == before[i]);
    }
    return 0;
}
