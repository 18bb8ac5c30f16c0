#include "runtime/meter.h"

#include <cmath>

#include "text/convert.h"
#include "text/error.h"
#include "text/json.h"

namespace adr {
namespace {

Json jsonOf(const Variant& v) {
    if (v.isEmpty() || v.isNull()) return nullptr;
    if (v.isBool()) return v.toBool();
    if (v.isText()) return jsonText(v.text());
    if (v.isNumber()) {
        const double d = v.toNumber();
        // Whole numbers as whole numbers: 43, not 43.0.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
            return static_cast<int64_t>(d);
        return d;
    }
    return jsonText(v.toText());
}

}  // namespace

void Meter::log(const char* call, std::initializer_list<Variant> args) noexcept {
    try {
        if (!logOpened_) {
            logOpened_ = true;
            const std::string file = st_.platform.env.getOr("ADRBRIDGE_PROGRESS_LOG", "");
            if (!file.empty()) log_.open(file, std::ios::out | std::ios::app | std::ios::binary);
        }
        if (!log_.is_open()) return;
        Json entry = Json::object();
        entry["call"] = call;
        entry["args"] = Json::array();
        for (const Variant& a : args) entry["args"].push_back(jsonOf(a));
        // One write per line, so a reader never sees half of one.
        log_ << dumpJson(entry) + "\n" << std::flush;
    } catch (...) {
    }
}

void Meter::AllgmeterInit() {
    log("AllgmeterInit", {});
}

void Meter::AllgmeterStart(const Variant& hwnd, const Variant& title, const Variant& text,
                           const Variant& from, const Variant& to, const Variant& flag) {
    log("AllgmeterStart", {hwnd, title, text, from, to, flag});
    try {
        window_.reset();
        window_ = st_.platform.ui.showProgress(title.toText(), text.toText());
    } catch (...) {
    }
}

void Meter::AllgmeterUpdate(float percent) {
    log("AllgmeterUpdate", {Variant(static_cast<double>(percent))});
    // The suite's meter offers no cancel: a cancelled window just stops moving.
    if (window_) window_->update(static_cast<int>(percent));
}

void Meter::Stop() {
    log("Stop", {});
    window_.reset();
}

std::unique_ptr<Meter> createMeter(ProcessState& st) {
    if (st.files.meterFactory) {
        auto m = st.files.meterFactory(st);
        if (!m) throw Error(err::kCannotCreateObject);
        return m;
    }
    return std::make_unique<Meter>(st);
}

}  // namespace adr
