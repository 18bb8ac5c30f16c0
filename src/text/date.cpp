#include "text/date.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "text/convert.h"

namespace adr {
namespace {
using namespace std::chrono;
constexpr sys_days kEpoch = year{1899} / December / 30;
}  // namespace

double makeDate(const DateParts& p) {
    const sys_days d =
        year{p.year} / month{static_cast<unsigned>(p.month)} / day{static_cast<unsigned>(p.day)};
    const double days = static_cast<double>((d - kEpoch).count());
    const double frac = (p.hour * 3600.0 + p.minute * 60.0 + p.second) / 86400.0;
    // Before the epoch the fraction counts away from zero, as automation dates do.
    return days < 0 ? days - frac : days + frac;
}

DateParts splitDate(double date) {
    const double whole = std::trunc(date);
    long secs = std::lround(std::fabs(date - whole) * 86400.0);
    double dayCount = whole;
    if (secs >= 86400) {
        secs -= 86400;
        dayCount += date < 0 ? -1 : 1;
    }
    const year_month_day ymd{kEpoch + days{static_cast<long>(dayCount)}};
    DateParts p;
    p.year = static_cast<int>(ymd.year());
    p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
    return p;
}

Text dateToText(double date) {
    const DateParts p = splitDate(date);
    const bool hasTime = p.hour || p.minute || p.second;
    char buf[48];
    if (std::trunc(date) == 0 && hasTime)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    else if (!hasTime)
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year);
    else
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year,
                      p.hour, p.minute, p.second);
    return fromUtf8(buf);
}

}  // namespace adr
