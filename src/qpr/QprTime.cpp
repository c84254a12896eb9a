/*
 * Converts between 64-bit microsecond counts since 1970, broken-down fields, text and
 * second/microsecond pairs, and reads the wall and monotonic clocks. UTC and fixed-offset fields
 * come from integer calendar arithmetic, while local fields and the calendar class rely on
 * localtime_r. Text output goes through a struct tm or the local fields. The functions keep no
 * state of their own between calls; the calendar class holds a second count and its local fields,
 * which have to change together.
 */
#include "QprTime.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kSecondsPerDay = 86400;

// Days before each month in a common year.
constexpr int32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// Days from 1 March to the first of each month, for QPR_TimeFromFields.
constexpr int32_t kDaysFromMarch[12] = {306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275};

constexpr const char *kWeekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char *kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// C++ division truncates toward zero, which would put times before 1970 in the wrong second or
// day. Here -1 / 1000000 gives -1 instead of 0, and FloorMod then gives 999999, so remainders by a
// positive divisor stay non-negative.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

bool IsGregorianLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Day of year from the cumulative month table, plus one after February in
// leap years.
int32_t DayOfYear(int64_t year, int32_t month0, int32_t mday) {
    // The month indexes the table unchecked, so it has to be 0-11. 1 March 2024 gives 59 + 1 - 1 =
    // 59, and the leap step below makes it 60.
    int32_t yday = kDaysBeforeMonth[month0] + mday - 1;
    if (month0 > 1 && IsGregorianLeap(year)) ++yday;
    return yday;
}

// Splits a time value (plus an offset already applied) into UTC-style fields.
void SplitTime(QPR_TIME_T time, QPR_TIME_FIELDS_T *f) {
    int64_t seconds = FloorDiv(time, kMicrosPerSecond);
    int64_t days = FloorDiv(seconds, kSecondsPerDay);
    // Flooring keeps this within 0-86399. Time -1 becomes day -1 with 86399 seconds left, that is
    // 23:59:59.999999 on 31 December 1969.
    int64_t secOfDay = seconds - days * kSecondsPerDay;

    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    int64_t z = days + 719468;
    // An era is 400 years, or 146097 days, and starts on 1 March, so a leap day falls at the end
    // of its year. Day 0 of 1970 gives z = 719468, era 4 and day 135080 within the era.
    int64_t era = FloorDiv(z, 146097);
    int64_t doe = z - era * 146097;
    // The corrections remove leap days before dividing by 365. Day 1460 of an era, its first 29
    // February, gives (1460 - 1) / 365 = 3 and so stays in year 3 as day 365 instead of opening
    // year 4.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // From March on, month lengths repeat in groups of five that total 153 days, so this yields
    // the month counted from March. Day 306 gives month 10 and day 1, which is 1 January.
    int64_t mp = (5 * doy + 2) / 153;
    int64_t mday = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;  // 1-12
    // January and February belong to the March-based year that began before them, hence the extra
    // one.
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    f->tm_usec = (int32_t)FloorMod(time, kMicrosPerSecond);
    f->tm_sec = (int32_t)(secOfDay % 60);
    f->tm_min = (int32_t)(secOfDay / 60 % 60);
    f->tm_hour = (int32_t)(secOfDay / 3600);
    f->tm_mday = (int32_t)mday;
    f->tm_mon = (int32_t)month - 1;
    f->tm_year = (int32_t)(year - 1900);
    f->tm_wday = (int32_t)FloorMod(days + 4, 7);  // 1970-01-01 was a Thursday
    f->tm_yday = DayOfYear(year, f->tm_mon, f->tm_mday);
    f->tm_isdst = 0;
    f->tm_gmtoff = 0;
}

void FieldsToTm(const QPR_TIME_FIELDS_T *f, struct tm *tm) {
    // Clearing first covers members that are not assigned below. Microseconds are dropped, as
    // struct tm has no place for them.
    memset(tm, 0, sizeof(*tm));
    tm->tm_sec = f->tm_sec;
    tm->tm_min = f->tm_min;
    tm->tm_hour = f->tm_hour;
    tm->tm_mday = f->tm_mday;
    tm->tm_mon = f->tm_mon;
    tm->tm_year = f->tm_year;
    tm->tm_wday = f->tm_wday;
    tm->tm_yday = f->tm_yday;
    tm->tm_isdst = f->tm_isdst;
    tm->tm_gmtoff = f->tm_gmtoff;
    tm->tm_zone = nullptr;
}

}  // namespace

// ---- clocks ------------------------------------------------------------------------

uint32_t QPR_GetTimeTick() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is formed in 64 bits and then cut to 32, so it wraps about every 49.7 days. Unsigned
    // subtraction of two ticks still gives the elapsed time across one wrap.
    return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

QPR_TIME_T QPR_TimeNow() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (QPR_TIME_T)ts.tv_sec * kMicrosPerSecond + ts.tv_nsec / 1000;
}

int64_t QPR_GetHighResTime() {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return -1;
    return (int64_t)ts.tv_sec * kMicrosPerSecond + ts.tv_nsec / 1000;
}

int32_t QPR_GetTimeOfDay(QPR_TIMEVAL_T *tv) {
    if (!tv) {
        errno = EINVAL;
        return -1;
    }
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return -1;
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
    return 0;
}

// ---- conversions -------------------------------------------------------------------

QPR_TIME_T QPR_TimeFromSeconds(int64_t seconds) { return seconds * kMicrosPerSecond; }

// The fraction is cut toward zero: -1500000 gives -1, whereas the field conversions place that
// time in second -2.
int64_t QPR_TimeToSeconds(QPR_TIME_T time) { return time / kMicrosPerSecond; }

int32_t QPR_TimeToGmtFields(QPR_TIME_T time, QPR_TIME_FIELDS_T *fields) {
    if (!fields) {
        errno = EINVAL;
        return -1;
    }
    SplitTime(time, fields);
    return 0;
}

int32_t QPR_TimeToFieldsWithOffset(QPR_TIME_T time, int32_t offsetSeconds, QPR_TIME_FIELDS_T *fields) {
    if (!fields) {
        errno = EINVAL;
        return -1;
    }
    QPR_TIME_T shifted;
    // The overflow test comes before the split, so on ERANGE the caller's record is untouched.
    if (__builtin_add_overflow(time, (int64_t)offsetSeconds * kMicrosPerSecond, &shifted)) {
        errno = ERANGE;
        return -1;
    }
    SplitTime(shifted, fields);
    // Must follow SplitTime, which sets the offset to 0. Time 0 with offset 3600 reads 01:00:00
    // and stores 3600.
    fields->tm_gmtoff = offsetSeconds;
    return 0;
}

int32_t QPR_TimeToLocalFields(QPR_TIME_T time, QPR_TIME_FIELDS_T *fields) {
    if (!fields) {
        errno = EINVAL;
        return -1;
    }
    time_t seconds = (time_t)FloorDiv(time, kMicrosPerSecond);
    struct tm tm;
    if (!localtime_r(&seconds, &tm)) return -1;
    fields->tm_usec = (int32_t)FloorMod(time, kMicrosPerSecond);
    fields->tm_sec = tm.tm_sec;
    fields->tm_min = tm.tm_min;
    fields->tm_hour = tm.tm_hour;
    fields->tm_mday = tm.tm_mday;
    fields->tm_mon = tm.tm_mon;
    fields->tm_year = tm.tm_year;
    fields->tm_wday = tm.tm_wday;
    fields->tm_yday = DayOfYear((int64_t)tm.tm_year + 1900, tm.tm_mon, tm.tm_mday);
    // A negative flag, which means unknown in struct tm, is stored as 0.
    fields->tm_isdst = tm.tm_isdst > 0 ? 1 : 0;
    fields->tm_gmtoff = (int32_t)tm.tm_gmtoff;
    return 0;
}

int32_t QPR_TimeFromFields(const QPR_TIME_FIELDS_T *fields, QPR_TIME_T *time) {
    if (!fields || !time || fields->tm_mon < 0 || fields->tm_mon > 11) {
        errno = EINVAL;
        return -1;
    }
    // Years counted from 1 March, so that the leap day ends the year.
    int64_t y = fields->tm_year;
    // January and February count with the previous year, matching the March-based table.
    if (fields->tm_mon < 2) y -= 1;
    // Years count from 1900, and (y / 100 + 3) / 4 restores the leap day of centuries divisible by
    // 400, such as 2000. For 1 January 1970, y is 69: 25185 + 17 + 306 + 1 - 1 - 25508 = 0.
    int64_t days = 365 * y + y / 4 - y / 100 + (y / 100 + 3) / 4 + kDaysFromMarch[fields->tm_mon] +
                   fields->tm_mday - 1 - 25508;
    // Day, hour, minute and second are not range-checked; excess carries over, so hour 24 means
    // midnight of the next day.
    int64_t seconds = ((days * 24 + fields->tm_hour) * 60 + fields->tm_min) * 60 + fields->tm_sec;
    QPR_TIME_T result;
    if (seconds < 0 || __builtin_mul_overflow(seconds, kMicrosPerSecond, &result) ||
        __builtin_add_overflow(result, (int64_t)fields->tm_usec, &result) || result < 0) {
        errno = ERANGE;
        return -1;
    }
    *time = result;
    return 0;
}

int32_t QPR_TimeFromLocalFields(const QPR_TIME_FIELDS_T *fields, QPR_TIME_T *time) {
    QPR_TIME_T utc;
    // The 1970 limit applies to the fields before the offset is taken off. Midnight on 1 January
    // 1970 with offset 3600 therefore passes and gives -3600000000.
    if (QPR_TimeFromFields(fields, &utc) != 0) return -1;
    *time = utc - (int64_t)fields->tm_gmtoff * kMicrosPerSecond;
    return 0;
}

int32_t QPR_TimeToCText(char *buffer, QPR_TIME_T time) {
    if (!buffer) {
        errno = EINVAL;
        return -1;
    }
    QPR_TIME_FIELDS_T f;
    if (QPR_TimeToLocalFields(time, &f) != 0) {
        buffer[0] = '\0';
        return -1;
    }
    // The text has room for a four-digit year only; a later (or negative)
    // year would be cut, so it is refused instead.
    const int64_t year = (int64_t)f.tm_year + 1900;
    if (year < 0 || year > 9999) {
        buffer[0] = '\0';
        errno = ERANGE;
        return -1;
    }
    snprintf(buffer, 25, "%s %s %02d %02d:%02d:%02d %04d", kWeekdayNames[f.tm_wday], kMonthNames[f.tm_mon],
             f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, (int)year);
    return 0;
}

size_t QPR_StrFTime(char *buffer, size_t capacity, const char *format, const struct tm *tm) {
    if (!buffer || capacity == 0) return 0;
    buffer[0] = '\0';
    if (!format || !tm) return 0;

    // Expand the conversions that the runtime handles itself, then let
    // strftime do the rest.
    std::string work;
    // Each pass starts below the capacity and adds at most 11 characters, the length of the %r
    // expansion, so the string need not grow again.
    work.reserve(capacity + 11);
    char number[16];
    const char *p = format;
    while (*p) {
        // The limit is on the expanded format, even if the final text would be shorter: "%%%%"
        // with capacity 3 is refused although "%%" would fit.
        if (work.size() >= capacity) return 0;
        if (*p != '%') {
            work += *p++;
            continue;
        }
        char c = p[1];
        switch (c) {
        case 'C':
            snprintf(number, sizeof(number), "%2d", (tm->tm_year + 1900) / 100);
            work += number;
            break;
        case 'D':
            work += "%m/%d/%y";
            break;
        case 'R':
            work += "%H:%M";
            break;
        case 'T':
            work += "%H:%M:%S";
            break;
        case 'e':
            snprintf(number, sizeof(number), "%2d", tm->tm_mday);
            work += number;
            break;
        case 'r':
            work += "%I:%M:%S %p";
            break;
        // Only one character is skipped here, because the usual step of two would pass the
        // terminator.
        case '\0':  // a lone percent sign ends the format
            work += '%';
            ++p;
            continue;
        // Both characters are copied together, so the second sign of "%%" is not taken as the
        // start of another conversion.
        default:
            work += '%';
            work += c;
            break;
        }
        p += 2;
    }
    if (work.size() >= capacity) return 0;
    // strftime leaves the buffer contents unspecified when it returns 0, hence the reset below. An
    // empty result also gives 0, so callers cannot tell it from one that did not fit.
    size_t n = strftime(buffer, capacity, work.c_str(), tm);
    if (n == 0) buffer[0] = '\0';
    return n;
}

int32_t QPR_StrFTimeFields(char *buffer, size_t *length, size_t capacity, const char *format,
                           const QPR_TIME_FIELDS_T *fields) {
    if (!buffer || !length || !format || !fields) {
        errno = EINVAL;
        return -1;
    }
    struct tm tm;
    FieldsToTm(fields, &tm);
    *length = QPR_StrFTime(buffer, capacity, format, &tm);
    // Text that does not fit still returns 0; the caller sees it as a zero length.
    return 0;
}

// ---- seconds-and-microseconds pairs ----------------------------------------------

int64_t QPR_TimevalToMilliseconds(const QPR_TIMEVAL_T *tv) {
    if (!tv) return 0;
    // 1 s and 999500 us gives 1000 + 1000 = 2000, so rounding can carry into the next second.
    return tv->tv_sec * 1000 + (tv->tv_usec + 500) / 1000;
}

int64_t QPR_TimevalToMicroseconds(const QPR_TIMEVAL_T *tv) {
    if (!tv) return 0;
    return tv->tv_sec * kMicrosPerSecond + tv->tv_usec;
}

int64_t QPR_TimevalToSeconds(const QPR_TIMEVAL_T *tv) {
    if (!tv) return 0;
    return tv->tv_sec + (tv->tv_usec + 500000) / kMicrosPerSecond;
}

void QPR_MillisecondsToTimeval(int64_t milliseconds, QPR_TIMEVAL_T *tv) {
    if (!tv) return;
    // Negative input gives two parts that are negative or zero: -1500 becomes -1 s and -500000 us,
    // which still add up correctly.
    tv->tv_sec = milliseconds / 1000;
    tv->tv_usec = milliseconds % 1000 * 1000;
}

void QPR_MicrosecondsToTimeval(int64_t microseconds, QPR_TIMEVAL_T *tv) {
    if (!tv) return;
    tv->tv_sec = microseconds / kMicrosPerSecond;
    tv->tv_usec = microseconds % kMicrosPerSecond;
}

// ---- classes -------------------------------------------------------------------------

CQprTimeStamp::CQprTimeStamp() : m_value(QPR_GetHighResTime()) {}

void CQprTimeStamp::Update() { m_value = QPR_GetHighResTime(); }

CQprCalendarTime::CQprCalendarTime() { Refresh(); }

CQprCalendarTime::CQprCalendarTime(int64_t seconds) { Set(seconds); }

CQprCalendarTime &CQprCalendarTime::operator=(int64_t seconds) {
    Set(seconds);
    return *this;
}

CQprCalendarTime &CQprCalendarTime::operator+=(int64_t seconds) {
    int64_t value;
    // On overflow the result saturates in the direction of the step. The clamp below then keeps
    // the count from going negative, a limit that Set itself does not apply.
    if (__builtin_add_overflow(m_seconds, seconds, &value)) value = seconds > 0 ? INT64_MAX : 0;
    Set(value < 0 ? 0 : value);
    return *this;
}

CQprCalendarTime &CQprCalendarTime::operator-=(int64_t seconds) {
    int64_t value;
    if (__builtin_sub_overflow(m_seconds, seconds, &value)) value = seconds > 0 ? 0 : INT64_MAX;
    Set(value < 0 ? 0 : value);
    return *this;
}

void CQprCalendarTime::Refresh() { Set((int64_t)::time(nullptr)); }

void CQprCalendarTime::Set(int64_t seconds) {
    m_seconds = seconds;
    time_t t = (time_t)seconds;
    // If the count cannot be converted, for example after saturation at INT64_MAX, the count is
    // kept and the fields are zeroed, so the getters report year 1900 and day 0.
    if (!localtime_r(&t, &m_tm)) memset(&m_tm, 0, sizeof(m_tm));
}
