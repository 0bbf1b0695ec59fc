// Date adjustment for shotclock: an ordered list of amounts given on the
// command line (+2d, -1H, 2005y, mon, -march ...) applied one after the
// other to a broken-down time.  Exif timestamps carry no zone, so the
// calendar arithmetic runs in a zone without daylight saving and nothing
// here depends on the time zone of the environment.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

// One adjustment item; the text is borrowed from the command line.
struct varyrec {
    const char *amount;
};

using varylist = std::vector<varyrec>;

// Rows of a name table; the last row has value -1 and no name.
struct transrec {
    int32_t value;
    const char *name;
};

extern const transrec trans_mon[];
extern const transrec trans_wday[];

// Adds text at the end of the list.  Out of memory is fatal.
void vary_append(varylist &list, const char *text);
// Applies the items in list order.  Returns null when all were applied,
// otherwise the item that could not be parsed or applied; the time then
// stands as the earlier items left it.
const varyrec *vary_apply(const varylist &list, std::tm &tm);
void vary_destroy(varylist &list);
// Whether an item reads as an adjustment that some date can take: a known
// unit or name, an amount that fits, and a setting within its unit's range
// (13m or 24H fit no date; 31d fits some months).
bool vary_check(const char *text);

// Steps: sign is '+', '-' or 0 (set the unit to value).  byname marks a
// month number 1-12 or weekday number 0-6 that came from a name.  With
// normalise set the step ends with domktime and fails when it fails.  A
// year or month set without a sign keeps the day inside the month it lands
// in (31 December with 2m is the last day of February).
// Each returns 1 on success, 0 on failure.
int adjyear(std::tm &tm, char sign, int32_t value, int normalise);
int adjmon(std::tm &tm, char sign, int32_t value, int byname, int normalise);
int adjday(std::tm &tm, char sign, int32_t value, int normalise);
int adjwday(std::tm &tm, char sign, int32_t value, int byname, int normalise);
int adjhour(std::tm &tm, char sign, int32_t value, int normalise);
int adjmin(std::tm &tm, char sign, int32_t value, int normalise);
int adjsec(std::tm &tm, char sign, int32_t value, int normalise);

// Value of the first row that text names (first three letters, any case),
// or -1.
int32_t trans(const transrec *table, const char *text);
// Days of tm_mon in tm_year; 0 when tm_mon is not a month.
int daysinmonth(const std::tm &tm);
// Normalises tm in place as a calendar date and time without zone: fields
// out of range carry into the larger ones, and the weekday and day of the
// year are filled in (the daylight-saving flag becomes 0).  Returns the
// seconds since 1970-01-01 00:00:00, or none when the normalised year does
// not fit the record (tm is then left as it was).
std::optional<time_t> domktime(std::tm &tm);
// The six numbers of a stored timestamp, year:month:day hour:minute:second,
// read exactly as sscanf reads them with "%d:%d:%d %d:%d:%d" (blanks before
// each number, a sign, the digits as a long cut to int); false unless all
// six are read.  Every file's timestamps are read, and sscanf costs more
// than the rest of the reading.
bool scanstamp(const char *text, int (&fields)[6]);

// A date and time given in full: "YYYY:MM:DD HH:MM:SS", "YYYY-MM-DD
// HH:MM:SS", "YYYY-MM-DDTHH:MM:SS", or the date alone in either form (then
// at 00:00:00), with fixed field widths.  It must be a real calendar date
// and time of the years 1-9999.  On success tm holds it, weekday included.
bool parsedate(const char *text, std::tm &tm);
