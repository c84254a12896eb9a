// Portable runtime: the time value and its conversions, the millisecond tick,
// the monotonic microsecond clock and the time-stamp classes (POSIX).
#ifndef QPR_TIME_H
#define QPR_TIME_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

// Signed 64-bit microseconds since 1970-01-01 00:00:00 UTC.
typedef int64_t QPR_TIME_T;

// Broken-down time: eleven signed 32-bit integers in this order.
struct QPR_TIME_FIELDS_T {
    int32_t tm_usec;    // microseconds 0-999,999
    int32_t tm_sec;     // seconds
    int32_t tm_min;     // minutes
    int32_t tm_hour;    // hours
    int32_t tm_mday;    // day of month 1-31
    int32_t tm_mon;     // month 0-11
    int32_t tm_year;    // years since 1900
    int32_t tm_wday;    // weekday, 0 = Sunday
    int32_t tm_yday;    // day of year 0-365
    int32_t tm_isdst;   // daylight flag
    int32_t tm_gmtoff;  // offset east of UTC in seconds
};
static_assert(sizeof(QPR_TIME_FIELDS_T) == 44, "QPR_TIME_FIELDS_T is eleven 32-bit integers");

// Wall-clock seconds and microseconds. Both words are 64-bit so that the
// seconds do not run out in 2038.
struct QPR_TIMEVAL_T {
    int64_t tv_sec;
    int64_t tv_usec;
};

// ---- clocks --------------------------------------------------------------------
// Milliseconds since system start (CLOCK_MONOTONIC), 32-bit, wraps.
uint32_t QPR_GetTimeTick();
// The current wall-clock time.
QPR_TIME_T QPR_TimeNow();
// Monotonic microseconds (CLOCK_MONOTONIC).
int64_t QPR_GetHighResTime();
// Wall-clock seconds and microseconds; 0, or -1 for null.
int32_t QPR_GetTimeOfDay(QPR_TIMEVAL_T *tv);

// ---- conversions ---------------------------------------------------------------
QPR_TIME_T QPR_TimeFromSeconds(int64_t seconds);
int64_t QPR_TimeToSeconds(QPR_TIME_T time);

// UTC fields (offset 0, daylight 0); 0, or -1 for null.
int32_t QPR_TimeToGmtFields(QPR_TIME_T time, QPR_TIME_FIELDS_T *fields);
// Fields of time + offset seconds, with the offset stored; 0, or -1 for null.
int32_t QPR_TimeToFieldsWithOffset(QPR_TIME_T time, int32_t offsetSeconds, QPR_TIME_FIELDS_T *fields);
// Local fields (the process time zone, TZ honoured) with daylight flag and
// offset; 0, or -1 for null. Does not allocate.
int32_t QPR_TimeToLocalFields(QPR_TIME_T time, QPR_TIME_FIELDS_T *fields);
// The fields read as UTC (offset and daylight flag ignored); 0, or -1 for
// null, a month outside 0-11, a date before 1970 or a time out of range.
int32_t QPR_TimeFromFields(const QPR_TIME_FIELDS_T *fields, QPR_TIME_T *time);
// QPR_TimeFromFields minus the record's offset; 0, or -1 as above.
int32_t QPR_TimeFromLocalFields(const QPR_TIME_FIELDS_T *fields, QPR_TIME_T *time);

// The local time as "Www Mmm dd hh:mm:ss yyyy" (24 characters) and a
// terminator into a buffer of at least 25 bytes; 0, or -1 for null and for a
// year outside 0..9999 (empty text, errno ERANGE).
int32_t QPR_TimeToCText(char *buffer, QPR_TIME_T time);

// strftime with %C, %D, %R, %T, %e and %r expanded by the runtime first.
// Gives the length of the result, or 0 (and an empty string) when the
// expanded format or the result does not fit in the capacity.
size_t QPR_StrFTime(char *buffer, size_t capacity, const char *format, const struct tm *tm);
// QPR_StrFTime over a fields record; the length goes to *length; 0, or -1 for null.
int32_t QPR_StrFTimeFields(char *buffer, size_t *length, size_t capacity, const char *format,
                           const QPR_TIME_FIELDS_T *fields);

// ---- seconds-and-microseconds pairs --------------------------------------------
// Milliseconds, rounded by adding 500 microseconds.
int64_t QPR_TimevalToMilliseconds(const QPR_TIMEVAL_T *tv);
// Microseconds.
int64_t QPR_TimevalToMicroseconds(const QPR_TIMEVAL_T *tv);
// Seconds, rounded by adding 500,000 microseconds.
int64_t QPR_TimevalToSeconds(const QPR_TIMEVAL_T *tv);
void QPR_MillisecondsToTimeval(int64_t milliseconds, QPR_TIMEVAL_T *tv);
void QPR_MicrosecondsToTimeval(int64_t microseconds, QPR_TIMEVAL_T *tv);

// A monotonic microsecond time stamp (QPR_GetHighResTime).
class CQprTimeStamp {
public:
    CQprTimeStamp();
    explicit CQprTimeStamp(int64_t microseconds) : m_value(microseconds) {}
    CQprTimeStamp(const CQprTimeStamp &) = default;
    CQprTimeStamp &operator=(const CQprTimeStamp &) = default;

    void Update();  // set to now again
    int64_t GetValue() const { return m_value; }
    CQprTimeStamp &operator+=(int64_t microseconds) {
        m_value += microseconds;
        return *this;
    }
    CQprTimeStamp &operator-=(int64_t microseconds) {
        m_value -= microseconds;
        return *this;
    }
    // Microseconds between two stamps.
    int64_t operator-(const CQprTimeStamp &other) const { return m_value - other.m_value; }
    bool operator==(const CQprTimeStamp &other) const { return m_value == other.m_value; }
    bool operator<(const CQprTimeStamp &other) const { return m_value < other.m_value; }
    bool operator>(const CQprTimeStamp &other) const { return m_value > other.m_value; }

private:
    int64_t m_value;
};

// Seconds since 1970 with the matching local broken-down time. The seconds
// are 64-bit so that the class keeps working after 2038.
class CQprCalendarTime {
public:
    CQprCalendarTime();  // now
    explicit CQprCalendarTime(int64_t seconds);
    CQprCalendarTime(const CQprCalendarTime &) = default;
    CQprCalendarTime &operator=(const CQprCalendarTime &) = default;

    CQprCalendarTime &operator=(int64_t seconds);
    CQprCalendarTime &operator+=(int64_t seconds);
    CQprCalendarTime &operator-=(int64_t seconds);  // clamped at 0
    void Refresh();                                  // set to now

    int64_t GetSeconds() const { return m_seconds; }
    bool operator==(const CQprCalendarTime &other) const { return m_seconds == other.m_seconds; }
    bool operator<(const CQprCalendarTime &other) const { return m_seconds < other.m_seconds; }
    bool operator>(const CQprCalendarTime &other) const { return m_seconds > other.m_seconds; }

    int32_t GetYear() const { return m_tm.tm_year + 1900; }
    int32_t GetMonth() const { return m_tm.tm_mon; }  // 0-11, as in the broken-down time
    int32_t GetDay() const { return m_tm.tm_mday; }
    int32_t GetHour() const { return m_tm.tm_hour; }
    int32_t GetMinute() const { return m_tm.tm_min; }
    int32_t GetSecond() const { return m_tm.tm_sec; }
    int32_t GetWeekDay() const { return m_tm.tm_wday; }
    int32_t GetYearDay() const { return m_tm.tm_yday; }

private:
    void Set(int64_t seconds);

    int64_t m_seconds = 0;
    struct tm m_tm {};
};

#endif  // QPR_TIME_H
