#pragma once
// Dates as automation dates: days since 1899-12-30, the time as the fraction.

#include "text/text.h"

namespace adr {

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

double makeDate(const DateParts& p);
DateParts splitDate(double date);

// "dd.mm.yyyy hh:mm:ss"; the date alone at midnight, the time alone on day 0.
Text dateToText(double date);

}  // namespace adr
