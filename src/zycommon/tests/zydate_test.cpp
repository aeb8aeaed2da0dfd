#include "zydate.h"

#include "zyerror.h"
#include "zystring.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using DateTest = ZyLogTest;

constexpr double KEPT = 12345.0; // the value a failed parse must leave alone
} // namespace

TEST_F(DateTest, ReadsISO8601)
{
    struct Case
    {
        const char* text;
        bool ok;
        double seconds;
    };
    const std::vector<Case> cases = {
        {"2024-03-01T12:00:00Z", true, 1709294400.0},
        {"2024-03-01T12:00:00.25Z", true, 1709294400.25},
        {"2024-03-01T12:00:00+01:00", true, 1709290800.0},
        {"2024-03-01T11:30:00-00:30", true, 1709294400.0},
        {"2024-03-01T12:00:00+01", true, 1709290800.0},
        // Without ":" the digits are all hours.
        {"2024-03-01T12:00:00-0130", true, 1709294400.0 + 130.0 * 3600.0},
        {"2024-3-1T12:0:0Z", true, 1709294400.0},
        {"2024-03-01T12:00:00Zanything", true, 1709294400.0},
        {"1970-01-01T00:00:00Z", true, 0.0},
        {"2024-02-30T00:00:00Z", true, 1709251200.0},
        {"2024-02-29T24:00:00Z", true, 1709251200.0},
        {"2024-03-01T12:00:00", false, KEPT},
        {"2024-03-01T12:00:00Y", false, KEPT},
        {"1969-12-31T23:59:59Z", false, KEPT},
        {"2024-13-01T00:00:00Z", false, KEPT},
        {"2024-00-01T00:00:00Z", false, KEPT},
        {"2024/03/01T12:00:00Z", false, KEPT},
        {"2024-03-01 12:00:00Z", false, KEPT},
        {"2024-03-01T12:xx:00Z", false, KEPT},
        {"", false, KEPT},
        {"99999999999-03-01T12:00:00Z", false, KEPT},
        {"2147483647-03-01T12:00:00Z", false, KEPT},
        {"-2147483648-03-01T12:00:00Z", false, KEPT},
        {"2024--2147483648-01T12:00:00Z", false, KEPT},
        {"2024-03-2147483647T2147483647:2147483647:2147483647Z", false, KEPT}, // beyond 64-bit microseconds
        {"2024-03-01T12:00:2147483647Z", true, 1709294400.0 + 2147483647.0},
        {"2024-03-01T12:00:00+99999:00", true, 1709294400.0 - 99999.0 * 3600.0},
    };
    for (const Case& c : cases)
    {
        ZyDate date(KEPT);
        EXPECT_EQ(date.fromString(c.text), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(date.secondsSinceEpoch(), c.seconds) << c.text;
    }
    EXPECT_TRUE(lines().empty()) << "fromString logs nothing";
}

TEST_F(DateTest, TextConstructorZeroesBadTextWithAWarning)
{
    EXPECT_DOUBLE_EQ(ZyDate(std::string("2024-03-01T12:00:00Z")).secondsSinceEpoch(), 1709294400.0);
    EXPECT_TRUE(lines().empty());
    EXPECT_DOUBLE_EQ(ZyDate(std::string("2024-03-01T12:00:00")).secondsSinceEpoch(), 0.0);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("WARNING"), std::string::npos);
    EXPECT_NE(lines()[0].find("date 2024-03-01T12:00:00 failed to parse; ZEROING IT OUT"), std::string::npos)
        << lines()[0];
}

TEST_F(DateTest, WritesISO8601)
{
    struct Case
    {
        double seconds;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0.0, "1970-01-01T00:00:00Z"},
        {1709294400.0, "2024-03-01T12:00:00Z"},
        {1709294400.25, "2024-03-01T12:00:00.25Z"},
        {1709294400.005, "2024-03-01T12:00:00.00Z"},
        {1709294400.999999, "2024-03-01T12:00:00.99Z"},
        {-30610310400.0, "0999-12-31T00:00:00Z"},
        {-0.5, "1970-01-01T00:00:00Z"},
        {std::numeric_limits<double>::quiet_NaN(), "1970-01-01T00:00:00Z"},
        {1e300, "1970-01-01T00:00:00Z"},
    };
    for (const Case& c : cases)
    {
        const ZyDate date(c.seconds);
        EXPECT_EQ(date.asString(), c.text) << c.seconds;
        std::ostringstream out;
        out << date << 7;
        EXPECT_EQ(out.str(), std::string(c.text) + "7") << "fill must be a blank again";
    }
}

TEST_F(DateTest, TextRoundTrips)
{
    for (double seconds : {0.0, 1.0, 951782400.0, 1709294400.5, 4102444800.0})
    {
        ZyDate back;
        ASSERT_TRUE(back.fromString(ZyDate(seconds).asString())) << seconds;
        EXPECT_DOUBLE_EQ(back.secondsSinceEpoch(), seconds);
    }
}

TEST_F(DateTest, SplitAndFromYMDHMS)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    ASSERT_TRUE(ZyDate(1709294400.75).split(&y, &mo, &d, &h, &mi, &s));
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2024, 3, 1, 12, 0, 0}));
    EXPECT_TRUE(ZyDate(1.0).split(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    y = -1;
    EXPECT_FALSE(ZyDate(std::numeric_limits<double>::infinity()).split(&y));
    EXPECT_EQ(y, -1) << "a failed split stores nothing";

    struct Case
    {
        int year, month, day, hour, minute, second;
        bool ok;
        double seconds;
    };
    const std::vector<Case> cases = {
        {2024, 3, 1, 12, 0, 0, true, 1709294400.0},
        {1970, 1, 1, 0, 0, 0, true, 0.0},
        {2000, 2, 29, 0, 0, 0, true, 951782400.0},
        {2024, 2, 30, 0, 0, 0, true, 1709251200.0},
        {2024, 3, 1, 11, 60, 0, true, 1709294400.0},
        {2024, 13, 1, 0, 0, 0, false, KEPT},
        {2024, 0, 1, 0, 0, 0, false, KEPT},
        {1969, 12, 31, 23, 59, 59, false, KEPT},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, false, KEPT},
        {INT_MAX, INT_MAX, 1, 0, 0, 0, false, KEPT},
    };
    for (const Case& c : cases)
    {
        ZyDate date(KEPT);
        EXPECT_EQ(date.fromYMDHMS(c.year, c.month, c.day, c.hour, c.minute, c.second), c.ok) << c.year << "-" << c.month;
        EXPECT_DOUBLE_EQ(date.secondsSinceEpoch(), c.seconds) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST_F(DateTest, PatternFormsUseWholeSecondsInUTC)
{
    const ZyDate date(1709294400.75);
    EXPECT_EQ(date.asRFC1123(), "Friday, 01 Mar 2024 12:00:00 GMT");
    EXPECT_EQ(date.toHTTPDateString("%Y"), "2024");
    EXPECT_EQ(date.toHTTPDateString("%FT%T"), "2024-03-01T12:00:00");
    EXPECT_EQ(date.toHTTPDateString(std::string(200, 'x')), "") << "text beyond the buffer";
    EXPECT_EQ(ZyDate(std::numeric_limits<double>::quiet_NaN()).toHTTPDateString("%Y"), "");
}

TEST_F(DateTest, LocalFormFollowsTheTimeZone)
{
    const char* old = getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC-2", 1);
    tzset();
    EXPECT_EQ(ZyDate(1709294400.0).toLocalDateString("%H:%M"), "14:00");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(DateTest, NowIsTheWallClockAndDatesOrder)
{
    const double before = double(time(nullptr));
    const double now = ZyDate::now().secondsSinceEpoch();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 5.0);
    EXPECT_TRUE(ZyDate(1.0) < ZyDate(1.5));
    EXPECT_FALSE(ZyDate(1.5) < ZyDate(1.5));
}

TEST_F(DateTest, FormattingSwitchesToTheInterfaceLocale)
{
    ZyStringUtil::setLocale("C.utf8");
    EXPECT_EQ(ZyDate(1709294400.0).toHTTPDateString("%b"), "Mar");
    EXPECT_STREQ(setlocale(LC_TIME, nullptr), "C.utf8");
    ZyStringUtil::setLocale("C");
    EXPECT_EQ(ZyDate(1709294400.0).asRFC1123(), "Friday, 01 Mar 2024 12:00:00 GMT");
    EXPECT_STREQ(setlocale(LC_TIME, nullptr), "C");
}

// The text reader and writer take a direct path for the form every writer produces; whatever
// the path, the results must be those of the stream forms.
TEST_F(DateTest, DirectTextPathsAgreeWithTheStreamForms)
{
    const char* const texts[] = {
        "2020-09-13T12:26:40Z",       "2020-09-13T12:26:40.25Z",  "1970-01-01T00:00:00Z",
        "2000-02-29T23:59:59.999Z",   "2020-09-13T12:26:40.5e1Z", "2020-09-13T12:26:40.Z",
        " 2020-09-13T12:26:40Z",      "2020-9-13T12:26:40Z",      "2020-09-13T12:26:40Zjunk",
        "2020-09-13T12:26:40+02:00",  "2020-13-01T00:00:00Z",     "2020-09-13T12:26:40",
        "2020-09-31T25:61:61Z",       "0000-01-01T00:00:00Z",     "2020-09-13T12:26:4xZ",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        ZyDate direct(123.0);
        const bool directOk = direct.fromString(text);
        ZyDate streamed(123.0);
        std::istringstream in(text);
        const bool streamedOk = streamed.fromStream(in);
        EXPECT_EQ(streamedOk, directOk);
        EXPECT_EQ(streamed.secondsSinceEpoch(), direct.secondsSinceEpoch()) << "a refused text leaves the date alone";
    }

    const double seconds[] = {0.0, 1.6e9, 1.6e9 + 0.25, 1.6e9 + 0.999, -1.5, -86400.0 * 365 * 2000,
                              86400.0 * 365 * 9000, std::numeric_limits<double>::quiet_NaN()};
    for (double s : seconds)
    {
        SCOPED_TRACE(s);
        std::ostringstream streamed;
        ZyDate(s).toStream(streamed);
        EXPECT_EQ(streamed.str(), ZyDate(s).asString());
    }
}
