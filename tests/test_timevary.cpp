// The date-adjustment engine: calendar arithmetic of every unit, names of
// months and weekdays, failures, the order of items, the same results in
// every time zone, the zone-free normalisation, the check of items and the
// dates -d takes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "timevary.h"

namespace {

// The zone is process-wide and stays set after a test ends, so each test that converts times calls
// this first, before at(), which itself converts in the current zone.
void usezone(const char *tz) {
    // The last argument 1 replaces a TZ already set, by the environment or by the row before.
    // Without the tzset that follows, the C library could go on using the zone it had read
    // earlier.
    setenv("TZ", tz, 1);
    tzset();
}

// The zones every case runs in: the results must not differ.
const char *const kZones[] = {"UTC", "Europe/Berlin", "America/New_York"};

// A time as a stored timestamp gives it: fields as written, the weekday of
// that date (from the C library's UTC conversion), the daylight-saving
// flag 0.
std::tm at(const char *stamp) {
    std::tm tm{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    EXPECT_EQ(std::sscanf(stamp, "%d:%d:%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6) << stamp;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    std::tm copy = tm;
    const time_t t = timegm(&copy);
    gmtime_r(&t, &copy);
    tm.tm_wday = copy.tm_wday;
    return tm;
}

// The fields as a timestamp, with the year in four digits or more, and
// the weekday.
std::string show(const std::tm &tm) {
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04lld:%02d:%02d %02d:%02d:%02d %s", tm.tm_year + 1900LL,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_wday >= 0 && tm.tm_wday <= 6 ? days[tm.tm_wday] : "?");
    return buf;
}

struct VaryCase {
    const char *start;
    // String literals, which live as long as the program, so a list may keep the bare pointers. An
    // empty list is a valid row.
    std::vector<const char *> items;
    const char *result;  // the time afterwards, with its weekday
    int failat;          // index of the failing item, -1 when all apply
};

const std::vector<VaryCase> kCases = {
    // Relative months: the day is rolled over by the normalisation, not
    // clamped.
    {"2005:01:31 12:00:00", {"+1m"}, "2005:03:03 12:00:00 Thu", -1},
    {"2004:01:31 12:00:00", {"+1m"}, "2004:03:02 12:00:00 Tue", -1},
    {"2004:12:15 08:00:00", {"+1m"}, "2005:01:15 08:00:00 Sat", -1},
    {"2005:01:15 08:00:00", {"-1m"}, "2004:12:15 08:00:00 Wed", -1},
    {"2005:12:31 08:00:00", {"+13m"}, "2007:01:31 08:00:00 Wed", -1},
    {"2005:01:31 08:00:00", {"-13m"}, "2003:12:31 08:00:00 Wed", -1},
    {"2005:01:31 08:00:00", {"-24m"}, "2003:01:31 08:00:00 Fri", -1},
    {"2005:01:15 08:00:00", {"+0m"}, "2005:01:15 08:00:00 Sat", -1},
    // Month names, with and without a sign.
    {"2005:01:15 08:00:00", {"+may"}, "2005:05:15 08:00:00 Sun", -1},
    {"2005:01:15 08:00:00", {"-may"}, "2004:05:15 08:00:00 Sat", -1},
    {"2005:01:15 08:00:00", {"may"}, "2005:05:15 08:00:00 Sun", -1},
    {"2005:05:15 08:00:00", {"+may"}, "2005:05:15 08:00:00 Sun", -1},
    {"2005:05:15 08:00:00", {"-may"}, "2005:05:15 08:00:00 Sun", -1},
    {"2005:06:15 08:00:00", {"+may"}, "2006:05:15 08:00:00 Mon", -1},
    {"2005:01:15 08:00:00", {"-dec"}, "2004:12:15 08:00:00 Wed", -1},
    {"2005:12:15 08:00:00", {"+jan"}, "2006:01:15 08:00:00 Sun", -1},
    {"2005:01:15 08:00:00", {"MAR"}, "2005:03:15 08:00:00 Tue", -1},
    {"2005:01:15 08:00:00", {"+sept"}, "2005:09:15 08:00:00 Thu", -1},
    {"2005:01:15 08:00:00", {"12m"}, "2005:12:15 08:00:00 Thu", -1},
    // A year or month set outright keeps the day within the month: the
    // last day when the old one is not in it.
    {"2005:12:31 08:00:00", {"2m"}, "2005:02:28 08:00:00 Mon", -1},
    {"2004:12:31 08:00:00", {"2m"}, "2004:02:29 08:00:00 Sun", -1},
    {"2005:12:31 08:00:00", {"feb"}, "2005:02:28 08:00:00 Mon", -1},
    {"2005:03:31 08:00:00", {"APRIL"}, "2005:04:30 08:00:00 Sat", -1},
    {"2005:12:31 08:00:00", {"2m", "14d"}, "2005:02:14 08:00:00 Mon", -1},
    {"2005:12:31 08:00:00", {"2027y", "2m", "14d"}, "2027:02:14 08:00:00 Sun", -1},
    {"2004:02:29 08:00:00", {"2005y"}, "2005:02:28 08:00:00 Mon", -1},
    {"2004:02:29 08:00:00", {"2008y"}, "2008:02:29 08:00:00 Fri", -1},
    {"2005:02:30 08:00:00", {"5y"}, "2005:02:28 08:00:00 Mon", -1},
    {"2005:12:15 08:00:00", {"2m"}, "2005:02:15 08:00:00 Tue", -1},
    // With a sign, names and counts alike still roll the day over.
    {"2005:12:31 08:00:00", {"+feb"}, "2006:03:03 08:00:00 Fri", -1},
    {"2004:02:29 08:00:00", {"-1y"}, "2003:03:01 08:00:00 Sat", -1},
    // Days: month and year ends, leap years.
    {"2005:03:01 12:00:00", {"-1d"}, "2005:02:28 12:00:00 Mon", -1},
    {"2004:02:28 12:00:00", {"+1d"}, "2004:02:29 12:00:00 Sun", -1},
    {"2000:02:28 12:00:00", {"+1d"}, "2000:02:29 12:00:00 Tue", -1},
    {"2100:02:28 12:00:00", {"+1d"}, "2100:03:01 12:00:00 Mon", -1},
    {"2005:12:31 23:00:00", {"+1d"}, "2006:01:01 23:00:00 Sun", -1},
    {"2005:01:01 00:00:00", {"-1d"}, "2004:12:31 00:00:00 Fri", -1},
    {"2005:01:01 00:00:00", {"+365d"}, "2006:01:01 00:00:00 Sun", -1},
    {"2004:01:01 00:00:00", {"+366d"}, "2005:01:01 00:00:00 Sat", -1},
    {"2005:03:01 00:00:00", {"-60d"}, "2004:12:31 00:00:00 Fri", -1},
    {"2005:04:10 00:00:00", {"30d"}, "2005:04:30 00:00:00 Sat", -1},
    {"2005:02:30 12:00:00", {"+0d"}, "2005:03:02 12:00:00 Wed", -1},
    // Years, relative and absolute.
    {"2004:02:29 12:00:00", {"+1y"}, "2005:03:01 12:00:00 Tue", -1},
    {"2000:02:29 12:00:00", {"-100y"}, "1900:03:01 12:00:00 Thu", -1},
    {"2010:01:15 08:00:00", {"5y"}, "2005:01:15 08:00:00 Sat", -1},
    {"2010:01:15 08:00:00", {"99y"}, "1999:01:15 08:00:00 Fri", -1},
    {"2010:01:15 08:00:00", {"2005y"}, "2005:01:15 08:00:00 Sat", -1},
    {"2010:01:15 08:00:00", {"150y"}, "2050:01:15 08:00:00 Sat", -1},
    {"2010:01:15 08:00:00", {"68y"}, "2068:01:15 08:00:00 Sun", -1},
    {"2010:01:15 08:00:00", {"69y"}, "1969:01:15 08:00:00 Wed", -1},
    {"2010:01:15 08:00:00", {"1900y"}, "3800:01:15 08:00:00 Wed", -1},
    // Weekdays and weeks, from Wednesday 2005:01:05.
    {"2005:01:05 12:00:00", {"+mon"}, "2005:01:10 12:00:00 Mon", -1},
    {"2005:01:05 12:00:00", {"-mon"}, "2005:01:03 12:00:00 Mon", -1},
    {"2005:01:05 12:00:00", {"mon"}, "2005:01:03 12:00:00 Mon", -1},
    {"2005:01:05 12:00:00", {"sat"}, "2005:01:08 12:00:00 Sat", -1},
    {"2005:01:05 12:00:00", {"sun"}, "2005:01:02 12:00:00 Sun", -1},
    {"2005:01:05 12:00:00", {"+sun"}, "2005:01:09 12:00:00 Sun", -1},
    {"2005:01:05 12:00:00", {"-thu"}, "2004:12:30 12:00:00 Thu", -1},
    {"2005:01:05 12:00:00", {"+wed"}, "2005:01:05 12:00:00 Wed", -1},
    {"2005:01:05 12:00:00", {"-wed"}, "2005:01:05 12:00:00 Wed", -1},
    {"2005:01:05 12:00:00", {"+2w"}, "2005:01:19 12:00:00 Wed", -1},
    {"2005:01:05 12:00:00", {"-2w"}, "2004:12:22 12:00:00 Wed", -1},
    {"2005:01:05 12:00:00", {"3w"}, "2005:01:05 12:00:00 Wed", -1},
    {"2005:01:05 12:00:00", {"6w"}, "2005:01:08 12:00:00 Sat", -1},
    {"2005:01:05 12:00:00", {"MONDAY"}, "2005:01:03 12:00:00 Mon", -1},
    {"2005:01:05 12:00:00", {"+monkey"}, "2005:01:10 12:00:00 Mon", -1},
    // The weekday a step leaves is the one the next step starts from.
    {"2005:01:05 12:00:00", {"+mon", "+fri"}, "2005:01:14 12:00:00 Fri", -1},
    // Hours, minutes, seconds: carries and borrows across midnight.
    {"2005:01:03 00:30:00", {"-25H"}, "2005:01:01 23:30:00 Sat", -1},
    {"2005:01:01 10:59:30", {"+90S"}, "2005:01:01 11:01:00 Sat", -1},
    {"2005:01:01 00:10:00", {"-90M"}, "2004:12:31 22:40:00 Fri", -1},
    {"2005:12:31 23:30:00", {"+1H"}, "2006:01:01 00:30:00 Sun", -1},
    {"2005:01:01 00:00:00", {"-1S"}, "2004:12:31 23:59:59 Fri", -1},
    {"2005:12:31 23:59:59", {"+1S"}, "2006:01:01 00:00:00 Sun", -1},
    {"2005:01:01 12:00:00", {"+1440M"}, "2005:01:02 12:00:00 Sun", -1},
    {"2005:01:01 12:00:00", {"-86400S"}, "2004:12:31 12:00:00 Fri", -1},
    {"2005:03:01 00:00:00", {"-49H"}, "2005:02:26 23:00:00 Sat", -1},
    {"2005:01:01 00:00:00", {"+2147483647S"}, "2073:01:19 03:14:07 Thu", -1},
    {"2005:01:01 10:20:30", {"23H", "59M", "0S"}, "2005:01:01 23:59:00 Sat", -1},
    // Items apply in order.
    {"2005:01:31 12:00:00", {"+1m", "-1d"}, "2005:03:02 12:00:00 Wed", -1},
    {"2005:01:31 12:00:00", {"-1d", "+1m"}, "2005:03:02 12:00:00 Wed", -1},
    // No items: nothing is normalised.
    {"2005:02:30 12:00:00", {}, "2005:02:30 12:00:00 Wed", -1},
    // The calendar time -1 is a time like any other.
    {"1969:12:31 23:59:58", {"+1S"}, "1969:12:31 23:59:59 Wed", -1},
    // Years far from 1970, and before the common era's first year.
    {"0001:01:01 00:00:00", {"-1S"}, "0000:12:31 23:59:59 Sun", -1},
    {"9999:12:31 23:59:59", {"+1S"}, "10000:01:01 00:00:00 Sat", -1},
    {"1582:10:04 12:00:00", {"+1d"}, "1582:10:05 12:00:00 Tue", -1},

    // Items that do not parse.
    {"2005:01:05 12:00:00", {"5"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"+5"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"x"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {""}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"-"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"5x"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"5D"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"ja"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"xyz"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"+-5d"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"1d2"}, "2005:01:05 12:00:00 Wed", 0},
    // Absolute values out of range.
    {"2005:01:05 12:00:00", {"13m"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"0m"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:04:10 12:00:00", {"31d"}, "2005:04:10 12:00:00 Sun", 0},
    {"2005:04:10 12:00:00", {"0d"}, "2005:04:10 12:00:00 Sun", 0},
    {"2005:01:05 12:00:00", {"24H"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"60M"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"60S"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"7w"}, "2005:01:05 12:00:00 Wed", 0},
    // Amounts that do not fit a signed 32-bit number, and results that do
    // not fit the time record.
    {"2005:01:05 12:00:00", {"+2147483648S"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"+99999999999999999999d"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"+306783379w"}, "2005:01:05 12:00:00 Wed", 0},
    {"2005:01:05 12:00:00", {"+2147483647y"}, "2005:01:05 12:00:00 Wed", 0},
    // A failure stops the list; the earlier items stay applied.
    {"2005:01:05 12:00:00", {"+1d", "5x", "+1d"}, "2005:01:06 12:00:00 Thu", 1},
    {"2005:04:10 12:00:00", {"+1d", "-1m", "31d"}, "2005:03:31 12:00:00 Thu", -1},
    {"2005:03:10 12:00:00", {"+1m", "31d"}, "2005:04:10 12:00:00 Sun", 1},

    // Days on which daylight-saving time begins or ends somewhere: summer
    // time in New York begins 2026:03:08 02:00 and ends 2026:11:01 02:00,
    // in Berlin it began 2005:03:27 02:00 and ended 2005:10:30 03:00.  A
    // timestamp has no zone, so a day is a day and an hour an hour.
    {"2026:03:07 12:00:00", {"+1H", "+1d"}, "2026:03:08 13:00:00 Sun", -1},
    {"2026:03:07 12:00:00", {"+1d"}, "2026:03:08 12:00:00 Sun", -1},
    {"2026:10:31 12:00:00", {"+1H", "+1d"}, "2026:11:01 13:00:00 Sun", -1},
    {"2026:10:31 23:00:00", {"+1S", "+1w"}, "2026:11:07 23:00:01 Sat", -1},
    {"2026:03:08 01:00:00", {"+1S", "13H"}, "2026:03:08 13:00:01 Sun", -1},
    {"2026:02:08 12:00:00", {"+1S", "+mar"}, "2026:03:08 12:00:01 Sun", -1},
    {"2026:10:31 12:00:00", {"+1S", "+sun"}, "2026:11:01 12:00:01 Sun", -1},
    {"2026:03:14 01:00:00", {"+1S", "sun"}, "2026:03:08 01:00:01 Sun", -1},
    // These once followed New York's clock, which moves an elapsed 24 hours
    // one hour off the clock time and skips 02:00-02:59 on 2026:03:08; a
    // camera's clock does neither.
    {"2026:03:07 12:00:00", {"+1S", "+24H"}, "2026:03:08 12:00:01 Sun", -1},
    {"2026:10:31 23:00:00", {"+1S", "+24H"}, "2026:11:01 23:00:01 Sun", -1},
    {"2026:03:08 03:30:00", {"+0S", "-1H"}, "2026:03:08 02:30:00 Sun", -1},
    {"2026:03:07 02:30:00", {"+1d"}, "2026:03:08 02:30:00 Sun", -1},
    {"2026:03:08 01:30:00", {"+1H"}, "2026:03:08 02:30:00 Sun", -1},
    {"2026:03:08 01:30:00", {"2H"}, "2026:03:08 02:30:00 Sun", -1},
    {"2005:03:27 01:30:00", {"+1H", "+12M"}, "2005:03:27 02:42:00 Sun", -1},
    {"2005:03:27 03:10:00", {"-1H"}, "2005:03:27 02:10:00 Sun", -1},
    // The hour that repeats when summer time ends.
    {"2005:10:30 01:45:00", {"+1H", "+30M"}, "2005:10:30 03:15:00 Sun", -1},
    {"2005:10:30 00:45:00", {"+1H", "+30M"}, "2005:10:30 02:15:00 Sun", -1},
    {"2005:10:30 03:15:00", {"-90M"}, "2005:10:30 01:45:00 Sun", -1},
    {"2005:10:30 02:30:00", {"2H", "+1d"}, "2005:10:31 02:30:00 Mon", -1},
};

TEST(VaryApply, CalendarArithmetic) {
    for (const VaryCase &c : kCases) {
        std::string items;
        for (const char *i : c.items) items += std::string(" ") + i;
        for (const char *zone : kZones) {
            SCOPED_TRACE(std::string(zone) + " " + c.start + ":" + items);
            usezone(zone);
            std::tm tm = at(c.start);
            varylist list;
            for (const char *i : c.items) vary_append(list, i);
            const varyrec *bad = vary_apply(list, tm);
            if (c.failat < 0)
                EXPECT_EQ(bad, nullptr) << bad->amount;
            else
                EXPECT_EQ(bad, &list.at(c.failat));
            EXPECT_EQ(show(tm), c.result);
            vary_destroy(list);
        }
    }
}

// The last year the record can hold: a carry past it fails, and so does a
// conversion whose normalised year would lie past it.
TEST(VaryApply, ResultsBeyondTheLastYearFail) {
    usezone("UTC");
    std::tm tm{};
    // The field is an offset, so this is the year 2147483647 + 1900 = 2147485547, more than an int
    // can hold. The other fields put the time two seconds before the end of that year.
    tm.tm_year = INT_MAX;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 58;
    varylist list;
    vary_append(list, "+1S");
    vary_append(list, "+1S");
    // The first second still fits and gives 23:59:59. The second would carry through every field
    // into the year, so the list stops at index 1 and the record keeps what the first item made.
    EXPECT_EQ(vary_apply(list, tm), &list[1]);
    EXPECT_EQ(tm.tm_year, INT_MAX);
    EXPECT_EQ(tm.tm_sec, 59);

    // Day 32 of December is 1 January of the next year, which cannot be stored. The item used
    // below adds nothing, so the failure can come only from normalising the date.
    tm.tm_mday = 32;
    varylist normalise;
    vary_append(normalise, "+0d");
    EXPECT_EQ(vary_apply(normalise, tm), &normalise[0]);
    EXPECT_EQ(tm.tm_year, INT_MAX);
    // A failed conversion must not leave a half-normalised date behind.
    EXPECT_EQ(tm.tm_mday, 32);
}

// A stored timestamp may hold any numbers; the steps end without
// overflowing and without walking through endless months.
TEST(VaryApply, NonsenseFieldsFailOrFinish) {
    usezone("UTC");
    struct Garbage {
        // Raw record values, not calendar numbers: year 105 is 2005 and month 0 is January.
        int year, mon, mday, hour;
        const char *item;
        bool applies;
    };
    // Day steps need a month from 0 to 11, so even month 12 makes them fail. Month steps accept
    // any month number: INT_MAX + 11 = 2147483658 is too big for an int, yet it is only 178956971
    // years and 6 months, which fits, so that row applies. The year rows fail because the result
    // itself cannot be stored, including December of the last year plus one month.
    const Garbage cases[] = {
        {105, -2000000000, 1, 0, "+1d", false},
        {105, 2000000000, 1, 0, "-1d", false},
        {105, 12, 15, 0, "+1d", false},
        {105, 0, INT_MAX, 0, "-1d", true},
        {105, 0, INT_MIN, 0, "+1d", true},
        {105, 0, 1, INT_MAX, "+2147483647H", true},
        {105, 0, 1, INT_MIN, "-1H", true},
        {105, INT_MAX, 1, 0, "+11m", true},
        {105, INT_MIN + 1, 1, 0, "-1m", true},
        {INT_MAX, 0, 1, 0, "+1y", false},
        {INT_MIN, 0, 1, 0, "-1y", false},
        {INT_MAX, 11, 1, 0, "+1m", false},
    };
    for (const Garbage &g : cases) {
        SCOPED_TRACE(std::to_string(g.year) + " " + std::to_string(g.mon) + " " +
                     std::to_string(g.mday) + " " + std::to_string(g.hour) + " " + g.item);
        // Minutes, seconds, weekday and the daylight-saving flag stay 0 in each case.
        std::tm tm{};
        tm.tm_year = g.year;
        tm.tm_mon = g.mon;
        tm.tm_mday = g.mday;
        tm.tm_hour = g.hour;
        varylist list;
        vary_append(list, g.item);
        // Only success or failure is compared, as no resulting date is listed. A step that looped
        // month by month over such numbers would show up as a test that hardly ends.
        EXPECT_EQ(vary_apply(list, tm) == nullptr, g.applies);
    }
}

// Given char pointers on both sides, EXPECT_EQ compares addresses and not characters, so a list
// that copied its texts would fail here. Callers must therefore keep each text alive as long as
// the list uses it.
TEST(VaryList, KeepsOrderAndBorrowsTexts) {
    const char *a = "+1d", *b = "-2H", *c = "mon";
    varylist list;
    vary_append(list, a);
    vary_append(list, b);
    vary_append(list, c);
    // ASSERT ends the test at a wrong size, since the indexing below would otherwise read past the
    // end.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].amount, a);
    EXPECT_EQ(list[1].amount, b);
    EXPECT_EQ(list[2].amount, c);
    vary_destroy(list);
    EXPECT_TRUE(list.empty());
    // Destroying an already empty list must be harmless, as cleanup code may reach it more than
    // once.
    vary_destroy(list);
    EXPECT_TRUE(list.empty());
}

TEST(VaryApply, EmptyListOnlyClearsTheDaylightFlag) {
    usezone("UTC");
    // All fields but the year lie outside their range, so any normalising would show: month 13,
    // for one, would turn into January of the next year.
    std::tm tm = at("2005:13:40 25:61:61");
    std::tm before = tm;
    varylist list;
    EXPECT_EQ(vary_apply(list, tm), nullptr);
    // at() left the flag at 0, so the -1 was written by vary_apply, even with no item to apply. It
    // leaves the question of summer time to the next conversion.
    EXPECT_EQ(tm.tm_isdst, -1);
    EXPECT_EQ(tm.tm_mon, before.tm_mon);
    EXPECT_EQ(tm.tm_mday, before.tm_mday);
    EXPECT_EQ(tm.tm_hour, before.tm_hour);
    EXPECT_EQ(tm.tm_min, before.tm_min);
    EXPECT_EQ(tm.tm_sec, before.tm_sec);
}

// Case and whatever follows the third letter are ignored, so "monkey" is Monday. Fewer than three
// letters never match, even where only one name could be meant, as with "ja".
TEST(Trans, NamesByTheirFirstThreeLetters) {
    struct Name {
        const transrec *table;
        const char *text;
        int32_t value;
    };
    // The tables count differently: weekdays from 0 for Sunday, as tm_wday does, but months from
    // 1, so a month value needs 1 taken off before it goes into tm_mon. The value -1 means no
    // match, and a name from the other table is no match either.
    const Name names[] = {
        {trans_wday, "Mon", 1},        {trans_wday, "MONDAY", 1},
        {trans_wday, "monkey", 1},     {trans_wday, "sun", 0},
        {trans_wday, "Saturday", 6},   {trans_wday, "thursdays-and-many-more", 4},
        {trans_wday, "mo", -1},        {trans_wday, "", -1},
        {trans_wday, "march", -1},     {trans_mon, "sept", 9},
        {trans_mon, "MAR", 3},         {trans_mon, "January", 1},
        {trans_mon, "december", 12},   {trans_mon, "ja", -1},
        {trans_mon, "xyz", -1},        {trans_mon, "wed", -1},
    };
    for (const Name &n : names) EXPECT_EQ(trans(n.table, n.text), n.value) << n.text;
}

// Months count from 0 here. 2100 divides by 100 but not by 400 and gets 28 days, while 2000
// divides by 400 and gets 29. A month outside 0 to 11 gives 0 days, so callers must allow for that
// before they step or divide by it.
TEST(DaysInMonth, FebruaryFollowsTheLeapYearRules) {
    struct Month {
        int year, mon, days;
    };
    const Month months[] = {
        {1900, 1, 28}, {2000, 1, 29}, {2004, 1, 29}, {2005, 1, 28}, {2100, 1, 28},
        {2005, 0, 31}, {2005, 3, 30}, {2005, 11, 31}, {2005, 12, 0},  {2005, -1, 0},
    };
    for (const Month &m : months) {
        std::tm tm{};
        tm.tm_year = m.year - 1900;
        tm.tm_mon = m.mon;
        EXPECT_EQ(daysinmonth(tm), m.days) << m.year << " " << m.mon;
    }
}

TEST(Domktime, TellsMinusOneFromFailure) {
    usezone("UTC");
    std::tm tm = at("1969:12:31 23:59:59");
    std::optional<time_t> t = domktime(tm);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, -1);
    EXPECT_EQ(tm.tm_wday, 3);

    std::tm far{};
    far.tm_year = INT_MAX;
    far.tm_mon = 12;  // one month past the last representable year
    far.tm_mday = 1;
    EXPECT_FALSE(domktime(far).has_value());
    EXPECT_EQ(far.tm_mon, 12);
}

// The normalisation is the calendar arithmetic of UTC: the same fields,
// weekday, day of the year and seconds as the C library's UTC conversion,
// for fields far outside their ranges too, in whatever zone the
// environment names.
TEST(Domktime, MatchesTheUtcConversionInEveryZone) {
    std::srand(5);
    auto any = [](int span) { return std::rand() % (2 * span + 1) - span; };
    for (const char *zone : kZones) {
        usezone(zone);
        for (int i = 0; i < 20000; i++) {
            std::tm tm{};
            tm.tm_year = any(i % 2 ? 300 : 9000);
            tm.tm_mon = any(i % 3 ? 11 : 4000);
            tm.tm_mday = any(i % 5 ? 31 : 100000);
            tm.tm_hour = any(i % 7 ? 23 : 1000000);
            tm.tm_min = any(59);
            tm.tm_sec = any(i % 11 ? 59 : 100000000);
            std::tm want = tm;
            const time_t expect = timegm(&want);
            const std::string from = std::to_string(tm.tm_year) + " " + std::to_string(tm.tm_mon) +
                                     " " + std::to_string(tm.tm_mday) + " " +
                                     std::to_string(tm.tm_hour) + " " + std::to_string(tm.tm_sec);
            std::optional<time_t> got = domktime(tm);
            ASSERT_TRUE(got.has_value()) << zone << " " << from;
            EXPECT_EQ(*got, expect) << zone << " " << from;
            EXPECT_EQ(show(tm), show(want)) << zone << " " << from;
            EXPECT_EQ(tm.tm_yday, want.tm_yday) << zone << " " << from;
            EXPECT_EQ(tm.tm_isdst, 0);
        }
    }
}

// What may follow -v: the items that no date can take are known before
// any timestamp is read; those that fail only on some dates are not.
TEST(VaryCheck, ItemsThatCanApplyToSomeDate) {
    struct Check {
        const char *item;
        bool ok;
    };
    const Check checks[] = {
        {"+1d", true},        {"-25H", true},      {"2005y", true},     {"0y", true},
        {"12m", true},        {"1m", true},        {"31d", true},       {"1d", true},
        {"6w", true},         {"0w", true},        {"23H", true},       {"59M", true},
        {"59S", true},        {"+0m", true},       {"-0S", true},       {"+2147483647S", true},
        {"+306783379w", true}, {"+2147483647y", true}, {"mon", true},   {"-MARCH", true},
        {"+sept", true},      {"monkey", true},    {"13m", false},      {"0m", false},
        {"32d", false},       {"0d", false},       {"7w", false},       {"24H", false},
        {"60M", false},       {"60S", false},      {"5", false},        {"+5", false},
        {"x", false},         {"", false},         {"-", false},        {"5x", false},
        {"5D", false},        {"ja", false},       {"xyz", false},      {"+-5d", false},
        {"1d2", false},       {"+2147483648S", false}, {"99999999999999999999d", false},
    };
    for (const Check &c : checks) EXPECT_EQ(vary_check(c.item), c.ok) << c.item;
}

// The dates -d takes, and the fields and weekday they give.
TEST(ParseDate, FixedFormsOfRealDates) {
    struct Form {
        const char *text;
        const char *want;  // as show() prints it; null: refused
    };
    const Form forms[] = {
        {"2005:07:14 18:05:30", "2005:07:14 18:05:30 Thu"},
        {"2005-07-14 18:05:30", "2005:07:14 18:05:30 Thu"},
        {"2005-07-14T18:05:30", "2005:07:14 18:05:30 Thu"},
        {"2005:07:14", "2005:07:14 00:00:00 Thu"},
        {"2005-07-14", "2005:07:14 00:00:00 Thu"},
        {"2004:02:29 23:59:59", "2004:02:29 23:59:59 Sun"},
        {"2000-02-29", "2000:02:29 00:00:00 Tue"},
        {"0001:01:01 00:00:00", "0001:01:01 00:00:00 Mon"},
        {"9999-12-31T23:59:59", "9999:12:31 23:59:59 Fri"},
        {"0999:06:30", "0999:06:30 00:00:00 Sun"},
        // Dates that do not exist.
        {"0000:01:01 00:00:00", nullptr},
        {"2005:02:29", nullptr},
        {"1900:02:29", nullptr},
        {"2005:04:31", nullptr},
        {"2005:00:10", nullptr},
        {"2005:13:10", nullptr},
        {"2005:01:00", nullptr},
        {"2005:01:32", nullptr},
        {"0000:00:00 00:00:00", nullptr},
        // Times that do not exist.
        {"2005:07:14 24:00:00", nullptr},
        {"2005:07:14 23:60:00", nullptr},
        {"2005:07:14 23:59:60", nullptr},
        // Forms not taken.
        {"2005:07:14T18:05:30", nullptr},
        {"2005:07-14", nullptr},
        {"2005-07:14 18:05:30", nullptr},
        {"2005/07/14", nullptr},
        {"2005:7:14", nullptr},
        {"2005:07:14 18:05", nullptr},
        {"2005:07:14 18:5:30", nullptr},
        {"2005:07:14 18-05-30", nullptr},
        {"2005:07:14  18:05:30", nullptr},
        {"2005:07:14 18:05:30 ", nullptr},
        {" 2005:07:14", nullptr},
        {"20050714", nullptr},
        {"05:07:14", nullptr},
        {"12005:07:14", nullptr},
        {"+005:07:14", nullptr},
        {"2005:+7:14", nullptr},
        {"2005:07:1x", nullptr},
        {"2005:07:14 18:05:3x", nullptr},
        {"", nullptr},
        {"today", nullptr},
    };
    for (const char *zone : kZones) {
        usezone(zone);
        for (const Form &f : forms) {
            std::tm tm{};
            tm.tm_year = 77;  // untouched by a refusal
            const bool ok = parsedate(f.text, tm);
            EXPECT_EQ(ok, f.want != nullptr) << zone << " [" << f.text << "]";
            if (ok && f.want) {
                EXPECT_EQ(show(tm), f.want) << zone << " [" << f.text << "]";
            } else if (!ok) {
                EXPECT_EQ(tm.tm_year, 77) << f.text;
            }
        }
    }
}

// The direction is in the sign argument and the value is a plain amount, so a negative value is
// refused under '+', '-' and no sign alike. A step returns 0 for failure and 1 for success.
TEST(Steps, NegativeValuesFail) {
    usezone("UTC");
    std::tm tm = at("2005:01:05 12:00:00");
    EXPECT_EQ(adjmon(tm, '+', -1, 0, 1), 0);
    EXPECT_EQ(adjwday(tm, '+', -1, 0, 1), 0);
    EXPECT_EQ(adjhour(tm, '-', -1, 1), 0);
    EXPECT_EQ(adjmin(tm, '+', -1, 1), 0);
    EXPECT_EQ(adjsec(tm, 0, -1, 1), 0);
    // One check after all the refused steps is enough to show that none of them touched the
    // record.
    EXPECT_EQ(show(tm), "2005:01:05 12:00:00 Wed");
}

// With normalise 0 a step leaves the fields as its arithmetic made them.
TEST(Steps, WithoutNormalisingFieldsStayAsComputed) {
    usezone("UTC");
    std::tm tm = at("2005:01:31 12:00:00");
    // The last argument 0 leaves out the conversion, so the record holds 31 February for the
    // moment, a date that does not exist.
    EXPECT_EQ(adjmon(tm, '+', 1, 0, 0), 1);
    EXPECT_EQ(tm.tm_mon, 1);
    EXPECT_EQ(tm.tm_mday, 31);
    // Adding 0 days with normalising on settles the pending date: February 2005 has 28 days, and
    // 31 - 28 = 3 gives 3 March.
    EXPECT_EQ(adjday(tm, '+', 0, 1), 1);
    EXPECT_EQ(show(tm), "2005:03:03 12:00:00 Thu");
}

// Stored timestamps are read as sscanf reads them with the format
// "%d:%d:%d %d:%d:%d": the same six numbers, and a failure wherever sscanf
// reads fewer than six.
TEST(ScanStamp, ReadsWhatSscanfReads) {
    // The cases sit on the edges of the format. Blanks may stand before any number but not before
    // a colon, so "2005: 01" is read and "2005 :01" is not. The blank in the format also matches
    // tabs, newlines or nothing at all, and text after the sixth number is ignored. "0x10" stops
    // after its 0, since %d reads decimal only.
    const char *fixed[] = {
        "2005:01:02 03:04:05", "2005:01:02 03:04:05 and more", "2005:1:2 3:4:5",
        "  2005:01:02\t\n03:04:05", "2005:01:0203:04:05", "2005:01:02:03:04:05",
        "2005 :01:02 03:04:05", "2005: 01:02 03:04:05", "+2005:-01:+02 -03:04:05",
        "2005:01:02 03:04:", "2005:01:02 03:04", "", "    ", ":::: ::", "-:01:02 03:04:05",
        "2005:01:02 03:04:x5", "99999999999:01:02 03:04:05", "-99999999999:1:2 3:4:5",
        "9223372036854775807:1:2 3:4:5", "9223372036854775808:1:2 3:4:5",
        "-9223372036854775808:1:2 3:4:5", "-9223372036854775809:1:2 3:4:5",
        "123456789012345678901234567890:1:2 3:4:5", "0000000000000000000002005:01:02 03:04:05",
        "2147483648:4294967296:-2147483649 1:1:1", "0x10:01:02 03:04:05", "2005:01:02\v\f\r03:04:05",
    };
    std::vector<std::string> texts(std::begin(fixed), std::end(fixed));
    // Random texts of the characters that matter.
    std::srand(11);
    // The colon and the 9 are listed twice and so are drawn twice as often as the other
    // characters.
    const char alphabet[] = "0123456789:: +-\t9";
    for (int i = 0; i < 20000; i++) {
        std::string s;
        // Lengths run from 0 to 27. The shortest text with six numbers, such as "1:1:1 1:1:1", has
        // 11 characters, so the range covers both hopeless texts and ones that can be read.
        const int n = std::rand() % 28;
        // The - 1 leaves out the closing NUL of the array, which would cut the text short for both
        // readers.
        for (int k = 0; k < n; k++) s += alphabet[std::rand() % (sizeof alphabet - 1)];
        texts.push_back(s);
    }
    for (const std::string &t : texts) {
        // The expected numbers come from the library's own sscanf at run time, so oversized
        // numbers need no values written out here.
        int want[6] = {}, got[6] = {};
        const bool read = std::sscanf(t.c_str(), "%d:%d:%d %d:%d:%d", &want[0], &want[1],
                                      &want[2], &want[3], &want[4], &want[5]) == 6;
        EXPECT_EQ(scanstamp(t.c_str(), got), read) << "[" << t << "]";
        // After a failed read only the failure itself has to agree; what scanstamp leaves in its
        // array is then not compared.
        if (!read) continue;
        for (int k = 0; k < 6; k++) EXPECT_EQ(got[k], want[k]) << "[" << t << "] field " << k;
    }
}

}  // namespace
