/*
 * Reads and writes Tenderix.INI through the platform profile and fills a few cached settings from
 * it. A failed read asks the user through the error dialog and repeats as long as the answer is
 * Retry.
 */
#include "config/ini.h"

#include <cmath>

#include "messages/translate.h"
#include "runtime/error_dialog.h"
#include "text/error.h"
#include "text/number.h"
#include "text/strings.h"

namespace adr {
namespace {

constexpr size_t kIniBuffer = 2000;

// Empty, Null and the empty text all count as "no default".
bool isEmptyText(const Variant& v) {
    return v.isEmpty() || v.isNull() || (v.isText() && v.text().empty());
}

}  // namespace

Variant ReadIniValue(ProcessState& st, TextView section, TextView key,
                     const Variant& defaultValue) {
    for (;;) {
        try {
            const Text got = st.platform.profile.getString(section, key, kEntryNotFound, kIniBuffer,
                                                           kIniFileName);
            if (got.empty() || got == kEntryNotFound) {
                // A default that is Empty, Null or the empty text is neither written nor returned;
                // the empty text comes back instead.
                if (isEmptyText(defaultValue)) return Variant(Text());
                WriteIniValue(st, section, key, defaultValue);
                return defaultValue;
            }
            if (defaultValue.isText()) return Variant(got);
            // Any default that is not text makes the value numeric. For example, "12abc" gives the
            // leading number 12.
            return Variant(val(got));
        } catch (...) {
            const Error e = toError(std::current_exception());
            int32_t answer = 0;
            skip([&] {
                auto dialog = createErrorDialog(st);
                answer = dialog->EMW(e, u"\n" + TRT(st, u"beim Korwin_Eintrag"), u"");
            });
            // Any answer other than Retry gives an Empty Variant.
            if (answer != mb::kRetry) return Variant();
        }
    }
}

int16_t WriteIniValue(ProcessState& st, TextView section, TextView key, const Variant& value) {
    int16_t result = 0;
    skip([&] {
        // Text is written as it is; any other value is converted and trimmed.
        const Text text = value.isText() ? value.text() : trim(value.toText());
        result = st.platform.profile.writeString(section, key, text, kIniFileName) ? 1 : 0;
    });
    return result;
}

Text GetWindowsDir(ProcessState& st) {
    Text dir;
    // skip reports true when the body threw, which gives the empty text.
    if (skip([&] { dir = st.platform.profile.windowsDirectory() + u"\\"; })) return Text();
    return dir;
}

void ReadSlowAccessFactor(ProcessState& st) {
    int16_t& factor = st.config.slowAccessFactor;
    skip([&] {
        const Variant v = ReadIniValue(st, u"SYS", u"Zugriff_Slow", Variant(Text(u"1")));
        // The factor is the absolute value. An out-of-range number leaves the factor unchanged.
        if (const auto n = toInt16(std::fabs(v.toNumber()))) factor = *n;
    });
    // 0 stays reserved for "not read yet", which existsOnDisk tests before reading the factor.
    if (factor == 0) factor = 1;
}

bool ReadShowClassicMenu(ProcessState& st, Text& value) {
    bool on = false;
    skip([&] {
        // value is both the default and the output. The switch is on when its leading number is
        // non-zero.
        value = ReadIniValue(st, u"Allg-Opts", u"ShowClassicMenu", Variant(value)).toText();
        on = val(value) != 0;
    });
    return on;
}

}  // namespace adr
