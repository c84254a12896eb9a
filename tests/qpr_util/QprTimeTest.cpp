/*
 * Checks conversion between microsecond times and calendar fields, time formatting, the clocks and
 * the two time classes. Known dates are compared field by field, and the same table is then sent
 * back through the reverse conversion. Results that depend on local time are tested under a pinned
 * zone, which is a process-wide setting and is put back when its guard goes out of scope. Clock
 * readings are compared with tolerances or lower bounds, because time passes between calls.
 */
#include <gtest/gtest.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "QprUtil.h"

namespace {

// Pins the process time zone for one test and restores it afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *tz) {
        const char *old = getenv("TZ");
        m_had = old != nullptr;
        // Copied before setenv, which may invalidate the string that getenv returned.
        if (old) m_old = old;
        setenv("TZ", tz, 1);
        // Makes the C library take up the changed variable at once.
        tzset();
    }
    ~ScopedTimeZone() {
        // An unset TZ and an empty one mean different things, so the two are restored differently.
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// The time is in microseconds and the year is written in full. Months and days of the year count
// from 0 and weekdays from Sunday as 0, so March 1 has yday 60 in 2000 but 59 in 2100.
struct GmtCase {
    QPR_TIME_T time;
    int year, mon, mday, hour, min, sec, usec, wday, yday;
};

// The fourth row adds 3723 s, which is 1 h 2 min 3 s, and 7 microseconds. The last lies one
// microsecond before 1970 and must round down to the previous day, not toward 0.
const GmtCase kGmtCases[] = {
    {0, 1970, 0, 1, 0, 0, 0, 0, 4, 0},
    {951782400000000LL, 2000, 1, 29, 0, 0, 0, 0, 2, 59},   // 2000-02-29, a Tuesday
    {951868800000000LL, 2000, 2, 1, 0, 0, 0, 0, 3, 60},    // 2000-03-01
    {951782400000000LL + 3723000007LL, 2000, 1, 29, 1, 2, 3, 7, 2, 59},
    {4107542400000000LL, 2100, 2, 1, 0, 0, 0, 0, 1, 59},  // 2100 is no leap year
    {-1, 1969, 11, 31, 23, 59, 59, 999999, 3, 364},
};

TEST(QprTimeFields, GmtFieldsOfKnownTimes) {
    for (const GmtCase &c : kGmtCases) {
        SCOPED_TRACE(c.time);
        QPR_TIME_FIELDS_T f;
        // Fields the conversion leaves unset would keep the pattern and fail, among them the two
        // expected to be 0.
        memset(&f, 0x55, sizeof(f));
        ASSERT_EQ(0, QPR_TimeToGmtFields(c.time, &f));
        EXPECT_EQ(c.year - 1900, f.tm_year);
        EXPECT_EQ(c.mon, f.tm_mon);
        EXPECT_EQ(c.mday, f.tm_mday);
        EXPECT_EQ(c.hour, f.tm_hour);
        EXPECT_EQ(c.min, f.tm_min);
        EXPECT_EQ(c.sec, f.tm_sec);
        EXPECT_EQ(c.usec, f.tm_usec);
        EXPECT_EQ(c.wday, f.tm_wday);
        EXPECT_EQ(c.yday, f.tm_yday);
        EXPECT_EQ(0, f.tm_isdst);
        EXPECT_EQ(0, f.tm_gmtoff);
    }
    EXPECT_EQ(-1, QPR_TimeToGmtFields(0, nullptr));
}

TEST(QprTimeFields, FromFieldsAndRoundTrip) {
    // Describes 1970-01-01 with one microsecond; the month stays 0 for January.
    QPR_TIME_FIELDS_T f{};
    f.tm_year = 70;
    f.tm_mday = 1;
    f.tm_usec = 1;
    QPR_TIME_T t = 0;
    ASSERT_EQ(0, QPR_TimeFromFields(&f, &t));
    EXPECT_EQ(1, t);

    QPR_TIME_FIELDS_T before{};
    before.tm_year = 69;
    before.tm_mon = 11;
    before.tm_mday = 31;
    // Times before 1970 can be split into fields but not built from them, which is why the round
    // trip below leaves out negative times.
    EXPECT_EQ(-1, QPR_TimeFromFields(&before, &t));

    QPR_TIME_FIELDS_T badMonth = f;
    // Months run from 0 to 11, so 12 is refused rather than carried into the next year.
    badMonth.tm_mon = 12;
    EXPECT_EQ(-1, QPR_TimeFromFields(&badMonth, &t));
    EXPECT_EQ(-1, QPR_TimeFromFields(nullptr, &t));

    // Every case above read back through the other direction.
    for (const GmtCase &c : kGmtCases) {
        if (c.time < 0) continue;
        QPR_TIME_FIELDS_T g;
        ASSERT_EQ(0, QPR_TimeToGmtFields(c.time, &g));
        ASSERT_EQ(0, QPR_TimeFromFields(&g, &t));
        EXPECT_EQ(c.time, t);
    }
    // A walk over leap-year boundaries, one step of 97 days and some seconds.
    for (QPR_TIME_T v = 0; v < 4200000000000000LL; v += 8380801000123LL) {
        // 97 days are 8380800 s; the step adds another 1.000123 s, so the time of day shifts along
        // with the date. The limit lies in 2103, past the missing leap day of 2100.
        QPR_TIME_FIELDS_T g;
        ASSERT_EQ(0, QPR_TimeToGmtFields(v, &g));
        ASSERT_EQ(0, QPR_TimeFromFields(&g, &t));
        ASSERT_EQ(v, t);
    }
}

TEST(QprTimeFields, OffsetAndLocalFields) {
    QPR_TIME_FIELDS_T f;
    // The offset is in seconds east of UTC: 28800 + 1800 = 30600 turns midnight into 08:30.
    ASSERT_EQ(0, QPR_TimeToFieldsWithOffset(0, 3600 * 8 + 1800, &f));
    EXPECT_EQ(8, f.tm_hour);
    EXPECT_EQ(30, f.tm_min);
    EXPECT_EQ(28800 + 1800, f.tm_gmtoff);

    QPR_TIME_T t = 0;
    // The way back subtracts the offset stored in the fields, 30600 - 30600 = 0, whatever zone the
    // process is in.
    ASSERT_EQ(0, QPR_TimeFromLocalFields(&f, &t));
    EXPECT_EQ(0, t);

    {
        // In this notation the sign is reversed: -8 means eight hours ahead of UTC, so midnight
        // UTC reads as 08:00.
        ScopedTimeZone tz("XST-8");
        ASSERT_EQ(0, QPR_TimeToLocalFields(951782400000000LL, &f));
        EXPECT_EQ(8, f.tm_hour);
        EXPECT_EQ(29, f.tm_mday);
        EXPECT_EQ(0, f.tm_isdst);
        EXPECT_EQ(28800, f.tm_gmtoff);
    }
    {
        // Central European rules: summer time from the last Sunday of March.
        ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
        ASSERT_EQ(0, QPR_TimeToLocalFields(963446400000000LL, &f));  // 2000-07-13 00:00 UTC
        EXPECT_EQ(2, f.tm_hour);
        EXPECT_EQ(1, f.tm_isdst);
        EXPECT_EQ(7200, f.tm_gmtoff);
        // The fields carry their offset of 7200, so 02:00 summer time leads back to midnight UTC.
        ASSERT_EQ(0, QPR_TimeFromLocalFields(&f, &t));
        EXPECT_EQ(963446400000000LL, t);
        ASSERT_EQ(0, QPR_TimeToLocalFields(947721600000000LL, &f));  // 2000-01-13 00:00 UTC
        EXPECT_EQ(1, f.tm_hour);
        EXPECT_EQ(0, f.tm_isdst);
        EXPECT_EQ(3600, f.tm_gmtoff);
    }
}

TEST(QprTimeText, CText) {
    // Pinned to UTC so the expected texts don't depend on the machine's zone.
    ScopedTimeZone tz("UTC0");
    // The text has 24 characters, and the terminator makes 25.
    char text[25];
    memset(text, 'x', sizeof(text));
    ASSERT_EQ(0, QPR_TimeToCText(text, 951782400000000LL + 3723000000LL));
    EXPECT_STREQ("Tue Feb 29 01:02:03 2000", text);
    ASSERT_EQ(0, QPR_TimeToCText(text, 0));
    EXPECT_STREQ("Thu Jan 01 00:00:00 1970", text);
    EXPECT_EQ(-1, QPR_TimeToCText(nullptr, 0));
    // The last second with a four-digit year fits; the next one would need 25 characters.
    ASSERT_EQ(0, QPR_TimeToCText(text, 253402300799000000LL));
    EXPECT_STREQ("Fri Dec 31 23:59:59 9999", text);
    memset(text, 'x', sizeof(text));
    // Cleared first, so the ERANGE found below must come from this call.
    errno = 0;
    EXPECT_EQ(-1, QPR_TimeToCText(text, 253402300800000000LL));
    EXPECT_EQ(ERANGE, errno);
    // A failed call leaves an empty string, not a cut one.
    EXPECT_STREQ("", text);
}

struct StrFTimeCase {
    const char *format;
    size_t capacity;
    const char *expected;  // "" with result 0 when it does not fit
};

TEST(QprTimeText, StrFTimeExpansions) {
    // Weekday and day of the year are set by hand, as formatting doesn't derive them from the
    // date.
    struct tm tm {};
    tm.tm_year = 131;  // 2031-05-06 07:08:09, a Tuesday
    tm.tm_mon = 4;
    tm.tm_mday = 6;
    tm.tm_hour = 7;
    tm.tm_min = 8;
    tm.tm_sec = 9;
    tm.tm_wday = 2;
    tm.tm_yday = 125;
    // The capacity counts the terminator: "%D" yields 8 characters, so 9 is enough and 8 is not.
    // "%Y%Y%Y" has 6 characters and fits in 7, but its 12 digits don't. "%%T" must stay a literal
    // percent sign followed by T.
    const StrFTimeCase cases[] = {
        {"%D %T", 64, "05/06/31 07:08:09"},
        {"%C", 64, "20"},
        {"%e", 64, " 6"},
        {"%R", 64, "07:08"},
        {"%r", 64, "07:08:09 AM"},
        {"%%T", 64, "%T"},
        {"%Y-%m-%d", 64, "2031-05-06"},
        {"%D", 8, ""},   // the expanded format alone reaches the capacity
        {"%D", 9, "05/06/31"},
        {"%Y%Y%Y", 7, ""},  // the expanded format fits, the result does not
    };
    for (const StrFTimeCase &c : cases) {
        SCOPED_TRACE(c.format);
        char buffer[64];
        memset(buffer, 'x', sizeof(buffer));
        size_t n = QPR_StrFTime(buffer, c.capacity, c.format, &tm);
        // Where the text doesn't fit, the result is 0 and the buffer holds an empty string.
        EXPECT_EQ(strlen(c.expected), n);
        EXPECT_STREQ(c.expected, buffer);
    }

    QPR_TIME_FIELDS_T f{};
    f.tm_year = 131;
    f.tm_mon = 4;
    f.tm_mday = 6;
    f.tm_hour = 7;
    f.tm_min = 8;
    f.tm_sec = 9;
    char buffer[32];
    size_t length = 0;
    ASSERT_EQ(0, QPR_StrFTimeFields(buffer, &length, sizeof(buffer), "%D %T", &f));
    EXPECT_STREQ("05/06/31 07:08:09", buffer);
    // Eight characters, a space and eight more; the terminator isn't counted.
    EXPECT_EQ(17u, length);
    EXPECT_EQ(-1, QPR_StrFTimeFields(buffer, nullptr, sizeof(buffer), "%D", &f));
}

TEST(QprTimeClock, ClocksAndSeconds) {
    EXPECT_EQ(5000000, QPR_TimeFromSeconds(5));
    // The fraction is dropped, not rounded: 5999999 microseconds are 5 s.
    EXPECT_EQ(5, QPR_TimeToSeconds(5999999));

    // Read first, so the time of day fetched next can't lie in an earlier second.
    QPR_TIME_T before = QPR_TimeNow();
    QPR_TIMEVAL_T tv;
    ASSERT_EQ(0, QPR_GetTimeOfDay(&tv));
    EXPECT_EQ(-1, QPR_GetTimeOfDay(nullptr));
    EXPECT_GE(tv.tv_sec, before / 1000000);
    EXPECT_LT(tv.tv_usec, 1000000);
    EXPECT_NEAR((double)QPR_TimeNow(), (double)time(nullptr) * 1e6, 2e6);

    int64_t hr = QPR_GetHighResTime();
    uint32_t tick = QPR_GetTimeTick();
    QPR_Sleep(20);
    // The sleep of 20 ms is 20000 microseconds; one millisecond of slack is left for clock
    // granularity.
    EXPECT_GE(QPR_GetHighResTime() - hr, 19000);
    // The unsigned difference stays right when the 32-bit tick wraps: 10 - 4294967290 gives 16.
    EXPECT_GE((uint32_t)(QPR_GetTimeTick() - tick), 19u);
}

TEST(QprTimeClock, TimevalConversions) {
    const QPR_TIMEVAL_T a{1, 999500};
    const QPR_TIMEVAL_T b{1, 499};
    const QPR_TIMEVAL_T c{1, 500000};
    // Milliseconds and seconds are rounded to the nearest, halves upward: 1999.5 ms become 2000,
    // 1000.499 become 1000, and 1.5 s become 2. Microseconds need no rounding.
    EXPECT_EQ(2000, QPR_TimevalToMilliseconds(&a));
    EXPECT_EQ(1000, QPR_TimevalToMilliseconds(&b));
    EXPECT_EQ(1999500, QPR_TimevalToMicroseconds(&a));
    EXPECT_EQ(2, QPR_TimevalToSeconds(&c));
    EXPECT_EQ(1, QPR_TimevalToSeconds(&b));
    QPR_TIMEVAL_T out;
    // 2345 ms split into 2 s and 345 ms, which are 345000 microseconds.
    QPR_MillisecondsToTimeval(2345, &out);
    EXPECT_EQ(2, out.tv_sec);
    EXPECT_EQ(345000, out.tv_usec);
    QPR_MicrosecondsToTimeval(3000007, &out);
    EXPECT_EQ(3, out.tv_sec);
    EXPECT_EQ(7, out.tv_usec);
}

TEST(QprTimeClasses, TimeStamp) {
    CQprTimeStamp a(1000);
    CQprTimeStamp b(a);
    EXPECT_TRUE(a == b);
    b += 500;
    // Adding to b must leave a alone, as the copy holds its own value.
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_EQ(500, b - a);
    b -= 500;
    EXPECT_EQ(1000, b.GetValue());

    CQprTimeStamp now;
    int64_t first = now.GetValue();
    // Lets the clock move on, so that Update must give a strictly later value.
    QPR_Sleep(2);
    now.Update();
    EXPECT_GT(now.GetValue(), first);
}

TEST(QprTimeClasses, CalendarTime) {
    ScopedTimeZone tz("UTC0");
    // This class counts in seconds, unlike the microsecond times above.
    CQprCalendarTime t(951782400 + 3723);
    EXPECT_EQ(2000, t.GetYear());
    EXPECT_EQ(1, t.GetMonth());
    EXPECT_EQ(29, t.GetDay());
    EXPECT_EQ(1, t.GetHour());
    EXPECT_EQ(2, t.GetMinute());
    EXPECT_EQ(3, t.GetSecond());
    EXPECT_EQ(2, t.GetWeekDay());
    EXPECT_EQ(59, t.GetYearDay());

    CQprCalendarTime copy(t);
    // One day later is March 1, so the calendar fields must be worked out again after the
    // addition.
    copy += 86400;
    EXPECT_TRUE(copy > t);
    EXPECT_EQ(60, copy.GetYearDay());
    EXPECT_EQ(1, copy.GetDay());

    copy -= 4000000000LL;  // clamped at 0
    // The seconds stood at 951872523, so the subtraction would have gone below 0.
    EXPECT_EQ(0, copy.GetSeconds());
    EXPECT_EQ(1970, copy.GetYear());

    // A signed 32-bit count ends at 2147483647, so the class must keep the seconds in a wider
    // type.
    copy = 4102444800LL;  // 2100-01-01, past the 32-bit range
    EXPECT_EQ(2100, copy.GetYear());

    CQprCalendarTime now;
    // Two seconds of slack cover a second boundary between the two readings.
    EXPECT_NEAR((double)now.GetSeconds(), (double)time(nullptr), 2.0);
}

}  // namespace
