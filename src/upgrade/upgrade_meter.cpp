#include "upgrade/upgrade_meter.h"

#include "text/error.h"

namespace adr {

UpgradeMeter::~UpgradeMeter() {
    if (meter_) skip([&] { meter_->Stop(); });
}

void UpgradeMeter::show(TextView title, TextView text, float percent) {
    if (failed_) return;
    if (!meter_) {
        skip([&] {
            meter_ = createMeter(st_);
            meter_->AllgmeterInit();
        });
        if (!meter_) {
            failed_ = true;
            return;
        }
    }
    if (text != text_) {
        text_ = Text(text);
        lastPercent_ = -1;
        skip([&] {
            meter_->AllgmeterStart(Variant(int32_t{0}), Variant(Text(title)), Variant(text_),
                                   Variant(int32_t{0}), Variant(int32_t{100}), Variant(false));
        });
    }
    update(percent);
}

void UpgradeMeter::update(float percent) {
    if (!meter_) return;
    // Whole percents only: a merge of many rows draws a hundred times at most.
    const int whole = static_cast<int>(percent);
    if (whole == lastPercent_) return;
    lastPercent_ = whole;
    skip([&] { meter_->AllgmeterUpdate(static_cast<float>(whole)); });
}

}  // namespace adr
