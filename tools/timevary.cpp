#include "timevary.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <new>

#include "exif.h"

const transrec trans_mon[] = {
    {1, "january"}, {2, "february"}, {3, "march"},     {4, "april"},
    {5, "may"},     {6, "june"},     {7, "july"},      {8, "august"},
    {9, "september"}, {10, "october"}, {11, "november"}, {12, "december"},
    {-1, nullptr},
};

const transrec trans_wday[] = {
    {0, "sunday"},   {1, "monday"}, {2, "tuesday"},  {3, "wednesday"},
    {4, "thursday"}, {5, "friday"}, {6, "saturday"}, {-1, nullptr},
};

namespace {

const char digits[] = "0123456789";

// Days per month by tm_mon; February is computed.
constexpr int mdays[12] = {31, 0, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

using stepfn = int (*)(std::tm &, char, int32_t, int);

bool fits32(long long v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Stores v in a tm field.  A stored timestamp may hold any numbers, so the
// arithmetic is done wide and a result outside the field's range fails
// the step instead of overflowing.
bool setfield(int &field, long long v) {
    if (v < INT_MIN || v > INT_MAX) return false;
    field = static_cast<int>(v);
    return true;
}

// The common end of every step.
int finish(std::tm &tm, int normalise) {
    if (normalise && !domktime(tm)) return 0;
    return 1;
}

// A year or month set outright keeps the day inside the month it lands in
// rather than rolling into the next one.
void keepday(std::tm &tm) {
    const int n = daysinmonth(tm);
    if (n && tm.tm_mday > n) tm.tm_mday = n;
}

long long floordiv(long long a, long long b) { return a / b - (a % b < 0 ? 1 : 0); }
long long floormod(long long a, long long b) { return a - floordiv(a, b) * b; }

// Days from 1970-01-01 to the given date of the proleptic Gregorian
// calendar (month 1-12), counted in eras of 400 years, which all have the
// same days.
long long daysfromcivil(long long year, long long mon, long long day) {
    year -= mon <= 2 ? 1 : 0;
    const long long era = floordiv(year, 400);
    const long long yoe = year - era * 400;
    const long long doy = (153 * (mon > 2 ? mon - 3 : mon + 9) + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct civil {
    long long year;
    int mon;  // 1-12
    int day;
};

civil civilfromdays(long long days) {
    days += 719468;
    const long long era = floordiv(days, 146097);
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int mon = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (mon <= 2 ? 1 : 0), mon, day};
}

// Moves tm_mon by a count of months, carrying into or borrowing from the
// year.
int addmonths(std::tm &tm, char sign, long long count) {
    if (sign == '+') {
        long long years = (static_cast<long long>(tm.tm_mon) + count) / 12;
        if (!fits32(years) || !adjyear(tm, '+', static_cast<int32_t>(years), 0)) return 0;
        long long mon = tm.tm_mon + count % 12;
        if (mon > 11) mon -= 12;
        return setfield(tm.tm_mon, mon);
    }
    long long years = count / 12;
    if (!fits32(years) || !adjyear(tm, '-', static_cast<int32_t>(years), 0)) return 0;
    long long back = count % 12;
    long long mon = tm.tm_mon;
    if (back > mon) {
        if (!adjyear(tm, '-', 1, 0)) return 0;
        mon += 12;
    }
    return setfield(tm.tm_mon, mon - back);
}

// Relative move of hours, minutes or seconds: field counts base units of
// the larger step.  The hour step folds a borrowed day into its count of
// days; minutes and seconds borrow with a second call.
int shiftunit(std::tm &tm, int &field, int base, char sign, int32_t value, stepfn larger,
              bool foldborrow) {
    if (value == 0) return 1;
    if (sign == '+') {
        long long carry = (static_cast<long long>(field) + value) / base;
        if (!fits32(carry) || !larger(tm, '+', static_cast<int32_t>(carry), 0)) return 0;
        return setfield(field, (static_cast<long long>(field) + value % base) % base);
    }
    int32_t carry = value / base;
    int32_t back = value % base;
    long long f = field;
    bool borrow = back > f;
    if (borrow) f += base;
    if (!setfield(field, f - back)) return 0;
    if (foldborrow) return larger(tm, '-', carry + (borrow ? 1 : 0), 0);
    if (!larger(tm, '-', carry, 0)) return 0;
    return borrow ? larger(tm, '-', 1, 0) : 1;
}

// Absolute setting of hours, minutes or seconds.
int setunit(int &field, int32_t value, int32_t max) {
    if (value > max) return 0;
    field = value;
    return 1;
}

// A decimal amount of exactly n digits; none when it does not fit a signed
// 32-bit number.
std::optional<int32_t> readamount(const char *text, size_t n) {
    long long v = 0;
    for (size_t i = 0; i < n; i++) {
        v = v * 10 + (text[i] - '0');
        if (v > INT32_MAX) return std::nullopt;
    }
    return static_cast<int32_t>(v);
}

// One item as read: its sign, the unit of its step (a weekday name reads
// as w, a month name as m, with byname set) and the value.
struct item {
    char sign;
    char unit;
    int32_t value;
    bool byname;
};

// An optional sign, then a number and a unit, or a weekday or month name.
std::optional<item> readitem(const char *text) {
    char sign = 0;
    if (*text == '+' || *text == '-') sign = *text++;
    const size_t len = std::strlen(text);
    if (len < 2) return std::nullopt;
    if (std::strspn(text, digits) == len - 1) {
        const char unit = text[len - 1];
        std::optional<int32_t> value = readamount(text, len - 1);
        if (!value || !std::strchr("ymwdHMS", unit)) return std::nullopt;
        return item{sign, unit, *value, false};
    }
    if (int32_t wday = trans(trans_wday, text); wday >= 0) return item{sign, 'w', wday, true};
    if (int32_t mon = trans(trans_mon, text); mon >= 0) return item{sign, 'm', mon, true};
    return std::nullopt;
}

// The largest and smallest values a unit can be set to on some date.
struct unitrange {
    char unit;
    int32_t low, high;
};

constexpr unitrange setranges[] = {
    {'y', 0, INT32_MAX}, {'m', 1, 12}, {'w', 0, 6}, {'d', 1, 31},
    {'H', 0, 23},        {'M', 0, 59}, {'S', 0, 59},
};

int applyitem(std::tm &tm, const char *text) {
    std::optional<item> it = readitem(text);
    if (!it) return 0;
    switch (it->unit) {
    case 'y': return adjyear(tm, it->sign, it->value, 1);
    case 'm': return adjmon(tm, it->sign, it->value, it->byname, 1);
    case 'w': return adjwday(tm, it->sign, it->value, it->byname, 1);
    case 'd': return adjday(tm, it->sign, it->value, 1);
    case 'H': return adjhour(tm, it->sign, it->value, 1);
    case 'M': return adjmin(tm, it->sign, it->value, 1);
    case 'S': return adjsec(tm, it->sign, it->value, 1);
    default: return 0;
    }
}

}  // namespace

void vary_append(varylist &list, const char *text) {
    try {
        list.push_back({text});
    } catch (const std::bad_alloc &) {
        exifdie(std::strerror(ENOMEM));
    }
}

const varyrec *vary_apply(const varylist &list, std::tm &tm) {
    tm.tm_isdst = -1;
    for (const varyrec &item : list)
        if (!applyitem(tm, item.amount)) return &item;
    return nullptr;
}

void vary_destroy(varylist &list) {
    list.clear();
    list.shrink_to_fit();
}

bool vary_check(const char *text) {
    std::optional<item> it = readitem(text);
    if (!it) return false;
    if (it->sign) return true;
    for (const unitrange &r : setranges)
        if (r.unit == it->unit) return it->value >= r.low && it->value <= r.high;
    return false;
}

int32_t trans(const transrec *table, const char *text) {
    char copy[16];
    size_t n = 0;
    for (; n < sizeof copy - 1 && text[n]; n++)
        copy[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[n])));
    copy[n] = '\0';
    for (const transrec *row = table; row->name; row++)
        if (std::strncmp(copy, row->name, 3) == 0 ||
            std::strncmp(copy, row->name, std::strlen(row->name)) == 0)
            return row->value;
    return -1;
}

int daysinmonth(const std::tm &tm) {
    if (tm.tm_mon < 0 || tm.tm_mon > 11) return 0;
    if (tm.tm_mon != 1) return mdays[tm.tm_mon];
    long long year = static_cast<long long>(tm.tm_year) + 1900;
    if (year % 400 == 0) return 29;
    if (year % 100 == 0) return 28;
    return year % 4 == 0 ? 29 : 28;
}

std::optional<time_t> domktime(std::tm &tm) {
    // Every field is at most 2^31 away from its range: in 64 bits the sums
    // below stay far from overflowing.
    const long long year = tm.tm_year + 1900LL + floordiv(tm.tm_mon, 12);
    const long long mon = floormod(tm.tm_mon, 12) + 1;
    const long long seconds = (daysfromcivil(year, mon, 1) + tm.tm_mday - 1) * 86400 +
                              tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec;
    const long long days = floordiv(seconds, 86400);
    const long long ofday = seconds - days * 86400;
    const civil date = civilfromdays(days);
    const long long tmyear = date.year - 1900;
    if (tmyear < INT_MIN || tmyear > INT_MAX) return std::nullopt;
    if (seconds < std::numeric_limits<time_t>::min() || seconds > std::numeric_limits<time_t>::max())
        return std::nullopt;
    tm.tm_year = static_cast<int>(tmyear);
    tm.tm_mon = date.mon - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = static_cast<int>(ofday / 3600);
    tm.tm_min = static_cast<int>(ofday / 60 % 60);
    tm.tm_sec = static_cast<int>(ofday % 60);
    tm.tm_wday = static_cast<int>(floormod(days + 4, 7));  // 1970-01-01 was a Thursday
    tm.tm_yday = static_cast<int>(days - daysfromcivil(date.year, 1, 1));
    tm.tm_isdst = 0;
    return static_cast<time_t>(seconds);
}

int adjyear(std::tm &tm, char sign, int32_t value, int normalise) {
    long long year;
    if (sign == '+')
        year = static_cast<long long>(tm.tm_year) + value;
    else if (sign == '-')
        year = static_cast<long long>(tm.tm_year) - value;
    else if (value < 69)
        year = static_cast<long long>(value) + 100;  // 2000 + value
    else if (value > 1900)
        year = static_cast<long long>(value) - 1900;  // a full year
    else
        year = value;  // years since 1900
    if (!setfield(tm.tm_year, year)) return 0;
    if (!sign) keepday(tm);
    return finish(tm, normalise);
}

int adjmon(std::tm &tm, char sign, int32_t value, int byname, int normalise) {
    if (value < 0) return 0;
    if (!sign) {
        if (value < 1 || value > 12) return 0;
        tm.tm_mon = value - 1;
        keepday(tm);
        return finish(tm, normalise);
    }
    long long count = value;
    long long mon = tm.tm_mon;
    if (byname && sign == '+')
        count = value > mon ? value - mon - 1 : value - mon + 11;  // to the next such month
    else if (byname)
        count = value - 1 <= mon ? mon - value + 1 : mon - value + 13;  // to the last one
    if (count != 0 && !addmonths(tm, sign, count)) return 0;
    return finish(tm, normalise);
}

int adjday(std::tm &tm, char sign, int32_t value, int normalise) {
    long long left = value;
    if (sign == '+') {
        while (left > 0) {
            int n = daysinmonth(tm);
            // A month outside 0-11 has no length.  Walking on from it only
            // creeps back one month a step, which from a damaged stamp can
            // take billions of steps: fail instead.
            if (n == 0) return 0;
            if (left <= static_cast<long long>(n) - tm.tm_mday) {
                if (!setfield(tm.tm_mday, tm.tm_mday + left)) return 0;
                break;
            }
            left -= static_cast<long long>(n) - tm.tm_mday + 1;
            tm.tm_mday = 1;
            if (!adjmon(tm, '+', 1, 0, 0)) return 0;
        }
    } else if (sign == '-') {
        while (left > 0) {
            if (left < tm.tm_mday) {
                tm.tm_mday = static_cast<int>(tm.tm_mday - left);
                break;
            }
            left -= tm.tm_mday;
            tm.tm_mday = 1;
            if (!adjmon(tm, '-', 1, 0, 0)) return 0;
            tm.tm_mday = daysinmonth(tm);
            if (tm.tm_mday == 0) return 0;  // still no month: as above
        }
    } else {
        if (value < 1 || value > daysinmonth(tm)) return 0;
        tm.tm_mday = value;
    }
    return finish(tm, normalise);
}

int adjwday(std::tm &tm, char sign, int32_t value, int byname, int normalise) {
    if (value < 0) return 0;
    long long wday = tm.tm_wday;
    long long days;
    char dir = sign;
    if (sign == '+') {
        if (byname)
            days = value < wday ? value - wday + 7 : value - wday;  // to the next one
        else
            days = static_cast<long long>(value) * 7;
    } else if (sign == '-') {
        if (byname)
            days = value > wday ? wday - value + 7 : wday - value;  // to the last one
        else
            days = static_cast<long long>(value) * 7;
    } else {
        // A weekday of the current Sunday-to-Saturday week.
        if (value >= 7) return 0;
        dir = value < wday ? '-' : '+';
        days = value < wday ? wday - value : value - wday;
    }
    if (days == 0) return 1;
    if (!fits32(days)) return 0;
    return adjday(tm, dir, static_cast<int32_t>(days), normalise);
}

int adjhour(std::tm &tm, char sign, int32_t value, int normalise) {
    if (value < 0) return 0;
    int ok = sign ? shiftunit(tm, tm.tm_hour, 24, sign, value, adjday, true)
                  : setunit(tm.tm_hour, value, 23);
    return ok ? finish(tm, normalise) : 0;
}

int adjmin(std::tm &tm, char sign, int32_t value, int normalise) {
    if (value < 0) return 0;
    int ok = sign ? shiftunit(tm, tm.tm_min, 60, sign, value, adjhour, false)
                  : setunit(tm.tm_min, value, 59);
    return ok ? finish(tm, normalise) : 0;
}

int adjsec(std::tm &tm, char sign, int32_t value, int normalise) {
    if (value < 0) return 0;
    int ok = sign ? shiftunit(tm, tm.tm_sec, 60, sign, value, adjmin, false)
                  : setunit(tm.tm_sec, value, 59);
    return ok ? finish(tm, normalise) : 0;
}

namespace {

bool isblankchar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isdigitchar(char c) { return c >= '0' && c <= '9'; }

// One "%d": blanks, an optional sign, at least one digit.  The digits make
// a long, saturated on overflow as strtol does, then cut to int.
bool scanint(const char *&p, int &value) {
    while (isblankchar(*p)) p++;
    const char *q = p;
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-') q++;
    if (!isdigitchar(*q)) return false;
    constexpr unsigned long long limit = static_cast<unsigned long long>(LONG_MAX) + 1;
    unsigned long long magnitude = 0;
    for (; isdigitchar(*q); q++)
        magnitude = magnitude > limit / 10 ? limit + 1
                                           : magnitude * 10 + static_cast<unsigned>(*q - '0');
    long v;
    if (negative)
        v = magnitude >= limit ? LONG_MIN : -static_cast<long>(magnitude);
    else
        v = magnitude > static_cast<unsigned long long>(LONG_MAX) ? LONG_MAX
                                                                : static_cast<long>(magnitude);
    value = static_cast<int>(v);
    p = q;
    return true;
}

}  // namespace

bool scanstamp(const char *text, int (&fields)[6]) {
    const char *p = text;
    // The separators that follow each number; the blank of the format
    // matches any run of blanks, which the next number skips anyway.
    static constexpr char after[6] = {':', ':', ' ', ':', ':', 0};
    for (int i = 0; i < 6; i++) {
        if (!scanint(p, fields[i])) return false;
        if (after[i] == ':' && *p++ != ':') return false;
    }
    return true;
}

namespace {

// The number of width digits at text, or -1 when one of them is not a digit.
int fixednumber(const char *text, int width) {
    int v = 0;
    for (int i = 0; i < width; i++) {
        if (!isdigitchar(text[i])) return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

}  // namespace

bool parsedate(const char *text, std::tm &tm) {
    const size_t len = std::strlen(text);
    if (len != 10 && len != 19) return false;
    // The date's separator is the Exif colon or the ISO hyphen; only the ISO
    // form may put a T before the time.
    const char sep = text[4];
    if ((sep != ':' && sep != '-') || text[7] != sep) return false;
    int hour = 0, min = 0, sec = 0;
    if (len == 19) {
        const char before = text[10];
        if (before != ' ' && !(before == 'T' && sep == '-')) return false;
        if (text[13] != ':' || text[16] != ':') return false;
        hour = fixednumber(text + 11, 2);
        min = fixednumber(text + 14, 2);
        sec = fixednumber(text + 17, 2);
    }
    const int year = fixednumber(text, 4), mon = fixednumber(text + 5, 2),
              day = fixednumber(text + 8, 2);
    if (year < 1 || mon < 1 || mon > 12 || day < 1) return false;
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59) return false;
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = mon - 1;
    if (day > daysinmonth(date)) return false;
    date.tm_mday = day;
    date.tm_hour = hour;
    date.tm_min = min;
    date.tm_sec = sec;
    if (!domktime(date)) return false;
    tm = date;
    return true;
}
