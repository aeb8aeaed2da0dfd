// ZyDate: ISO-8601 reading and writing, strftime formatting and UTC calendar conversions.
#include "zydate.h"

#include "zyerror.h"
#include "zystring.h"
#include "zytimer.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <istream>
#include <ostream>
#include <sstream>

namespace
{
constexpr std::int64_t USEC_PER_SEC = 1000000;

/// UTC calendar fields of a time, as the text forms use them.
struct CalendarFields
{
    std::int64_t usec = 0; ///< may be negative before the epoch
    int second = 0;
    int minute = 0;
    int hour = 0;
    int mday = 1;
    // Wide so that absurd fields from a peer cannot overflow on the way in.
    std::int64_t month = 0; ///< 0-11
    std::int64_t year = 70; ///< years since 1900
};

/// Seconds as whole microseconds, truncated toward zero; false when they do not fit.
bool toMicroseconds(double seconds, std::int64_t& usec)
{
    const double scaled = seconds * double(USEC_PER_SEC);
    // 2^63 is exactly representable; anything at or beyond it (or NaN) has no 64-bit value.
    if (!(scaled > -9223372036854775808.0 && scaled < 9223372036854775808.0))
        return false;
    usec = std::int64_t(scaled);
    return true;
}

/// Breaks microseconds since the epoch down in UTC; false when the C library cannot.
bool explodeGmt(std::int64_t usec, CalendarFields& out)
{
    const std::time_t whole = std::time_t(usec / USEC_PER_SEC);
    std::tm tm{};
    if (!gmtime_r(&whole, &tm))
        return false;
    out.usec = usec % USEC_PER_SEC;
    out.second = tm.tm_sec;
    out.minute = tm.tm_min;
    out.hour = tm.tm_hour;
    out.mday = tm.tm_mday;
    out.month = tm.tm_mon;
    out.year = tm.tm_year;
    return true;
}

/// Days from 1970-01-01 to the first of the month in the proleptic Gregorian calendar.
std::int64_t daysToMonthStart(std::int64_t year, int month0)
{
    // Counting years from March puts the leap day at the end of the year.
    const std::int64_t y = month0 < 2 ? year - 1 : year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t monthFromMarch = month0 < 2 ? month0 + 10 : month0 - 2;
    const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

/// Microseconds since the epoch of UTC fields whose day, hour, minute and second carry over
/// when out of range. False for a month outside 0-11 or a result before the epoch.
bool implodeGmt(const CalendarFields& in, std::int64_t& usec)
{
    if (in.month < 0 || in.month > 11)
        return false;
    const std::int64_t days = daysToMonthStart(in.year + 1900, int(in.month)) + in.mday - 1;
    const std::int64_t seconds = ((days * 24 + in.hour) * 60 + in.minute) * 60 + in.second;
    if (seconds < 0 || seconds > INT64_MAX / USEC_PER_SEC - 1)
        return false;
    usec = seconds * USEC_PER_SEC + in.usec;
    return true;
}
} // namespace

ZyDate::ZyDate(const std::string& text)
{
    if (!fromString(text))
    {
        ZY_WARNS() << "date " << text << " failed to parse; "
                   << "ZEROING IT OUT" << ZY_ENDL;
        mSecondsSinceEpoch = 0.0;
    }
}

namespace
{
/// Two or four decimal digits at `p`; false when any is not a digit.
bool fixedDigits(const char* p, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i)
    {
        if (p[i] < '0' || p[i] > '9')
            return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

/// The form every writer produces, YYYY-MM-DDTHH:MM:SS with an optional fraction and a Z,
/// read without a string stream. False for anything else, which the stream reader then takes
/// (with the same result for this form).
bool fromCanonicalText(const std::string& text, double& out)
{
    const char* p = text.c_str();
    if (text.size() < 20 || p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' || p[16] != ':')
        return false;
    int year, month;
    CalendarFields fields;
    if (!fixedDigits(p, 4, year) || !fixedDigits(p + 5, 2, month) || !fixedDigits(p + 8, 2, fields.mday) ||
        !fixedDigits(p + 11, 2, fields.hour) || !fixedDigits(p + 14, 2, fields.minute) ||
        !fixedDigits(p + 17, 2, fields.second))
        return false;
    const char* rest = p + 19;
    const char* end = p + text.size();
    double fraction = 0.0;
    if (*rest == '.')
    {
        const char* digits = rest + 1;
        while (digits != end && *digits >= '0' && *digits <= '9')
            ++digits;
        if (digits == rest + 1)
            return false;
        const auto parsed = std::from_chars(rest, digits, fraction);
        if (parsed.ec != std::errc() || parsed.ptr != digits)
            return false;
        rest = digits;
    }
    if (rest == end || *rest != 'Z')
        return false;
    fields.year = std::int64_t(year) - 1900;
    fields.month = std::int64_t(month) - 1;
    std::int64_t usec = 0;
    if (!implodeGmt(fields, usec))
        return false;
    out = double(usec / USEC_PER_SEC) + fraction;
    return true;
}
} // namespace

bool ZyDate::fromString(const std::string& text)
{
    double seconds = 0.0;
    if (fromCanonicalText(text, seconds))
    {
        mSecondsSinceEpoch = seconds;
        return true;
    }
    std::istringstream stream(text);
    return fromStream(stream);
}

bool ZyDate::fromStream(std::istream& s)
{
    CalendarFields fields;
    int year = 0;
    int month = 0;
    const auto separator = [&s](char expected) { return s.get() == std::char_traits<char>::to_int_type(expected); };
    if (!(s >> year) || !separator('-'))
        return false;
    if (!(s >> month) || !separator('-'))
        return false;
    if (!(s >> fields.mday) || !separator('T'))
        return false;
    if (!(s >> fields.hour) || !separator(':'))
        return false;
    if (!(s >> fields.minute) || !separator(':'))
        return false;
    if (!(s >> fields.second))
        return false;
    fields.year = std::int64_t(year) - 1900;
    fields.month = std::int64_t(month) - 1;
    std::int64_t usec = 0;
    if (!implodeGmt(fields, usec))
        return false;
    double seconds = double(usec / USEC_PER_SEC);

    if (s.peek() == '.')
    {
        double fraction = 0.0;
        if (!(s >> fraction))
            return false;
        seconds += fraction;
    }

    const int zone = s.peek();
    if (zone == '+' || zone == '-')
    {
        int hours = 0;
        if (!(s >> hours))
            return false;
        int minutes = 0;
        if (s.get() == ':' && !(s >> minutes))
            return false;
        // Wide arithmetic: an absurd offset from a peer must not overflow.
        const std::int64_t offset = zone == '+' ? (std::int64_t(hours) * 60 + minutes) * 60
                                                : (std::int64_t(hours) * 60 - minutes) * 60;
        seconds -= double(offset);
    }
    else if (zone != 'Z')
    {
        return false;
    }
    mSecondsSinceEpoch = seconds;
    return true;
}

std::string ZyDate::asString() const
{
    std::int64_t usec = 0;
    CalendarFields fields;
    if (toMicroseconds(mSecondsSinceEpoch, usec) && explodeGmt(usec, fields) && fields.year >= -1900 &&
        fields.year <= 9999 - 1900)
    {
        // The stream form below, digit by digit: four-digit years print the same.
        char text[40];
        char* p = text;
        auto digits = [&p](int value, int count) {
            for (int i = count - 1; i >= 0; --i, value /= 10)
                p[i] = static_cast<char>('0' + value % 10);
            p += count;
        };
        digits(int(fields.year + 1900), 4);
        *p++ = '-';
        digits(int(fields.month + 1), 2);
        *p++ = '-';
        digits(fields.mday, 2);
        *p++ = 'T';
        digits(fields.hour, 2);
        *p++ = ':';
        digits(fields.minute, 2);
        *p++ = ':';
        digits(fields.second, 2);
        if (fields.usec > 0)
        {
            *p++ = '.';
            digits(int(fields.usec / 10000), 2);
        }
        *p++ = 'Z';
        const long n = p - text;
        return std::string(text, static_cast<std::size_t>(n));
    }
    std::ostringstream stream;
    toStream(stream);
    return stream.str();
}

void ZyDate::toStream(std::ostream& s) const
{
    std::int64_t usec = 0;
    CalendarFields fields;
    if (!toMicroseconds(mSecondsSinceEpoch, usec) || !explodeGmt(usec, fields))
    {
        s << "1970-01-01T00:00:00Z";
        return;
    }
    s << std::dec << std::right << std::setfill('0');
    s << std::setw(4) << (fields.year + 1900) << '-' << std::setw(2) << (fields.month + 1) << '-'
      << std::setw(2) << fields.mday << 'T' << std::setw(2) << fields.hour << ':' << std::setw(2)
      << fields.minute << ':' << std::setw(2) << fields.second;
    if (fields.usec > 0)
        s << '.' << std::setw(2) << (fields.usec / 10000);
    s << 'Z' << std::setfill(' ');
}

std::ostream& operator<<(std::ostream& s, const ZyDate& date)
{
    date.toStream(s);
    return s;
}

std::string ZyDate::asRFC1123() const
{
    return toHTTPDateString("%A, %d %b %Y %H:%M:%S GMT");
}

namespace
{
/// The locale the time formatting last switched to.
std::string prev_locale;

/// The whole seconds of a date as a time_t; false for NaN or values beyond its range.
bool wholeSeconds(double seconds, std::time_t& out)
{
    if (!(seconds > -9.2e18 && seconds < 9.2e18))
        return false;
    out = std::time_t(seconds);
    return true;
}
} // namespace

std::string ZyDate::toHTTPDateString(std::string format) const
{
    std::time_t whole = 0;
    std::tm tm{};
    if (!wholeSeconds(mSecondsSinceEpoch, whole) || !gmtime_r(&whole, &tm))
        return std::string();
    return toHTTPDateString(&tm, format);
}

std::string ZyDate::toLocalDateString(std::string format) const
{
    std::time_t whole = 0;
    std::tm tm{};
    if (!wholeSeconds(mSecondsSinceEpoch, whole) || !localtime_r(&whole, &tm))
        return std::string();
    return toHTTPDateString(&tm, format);
}

std::string ZyDate::toHTTPDateString(std::tm* time, std::string format)
{
    if (!time)
        return std::string();
    // Month and weekday names follow the locale the user interface chose.
    const std::string locale = ZyStringUtil::getLocale();
    if (locale != prev_locale)
    {
        std::setlocale(LC_TIME, locale.c_str());
        prev_locale = locale;
    }
    char buffer[128];
    const std::size_t written = std::strftime(buffer, sizeof(buffer), format.c_str(), time);
    // strftime reports 0 both for an empty result and for one that did not fit; either way
    // the buffer holds nothing we may use.
    return std::string(buffer, written);
}

bool ZyDate::split(int* year, int* month, int* day, int* hour, int* minute, int* second) const
{
    std::int64_t usec = 0;
    CalendarFields fields;
    if (!toMicroseconds(mSecondsSinceEpoch, usec) || !explodeGmt(usec, fields))
        return false;
    if (year)
        *year = int(fields.year + 1900);
    if (month)
        *month = int(fields.month + 1);
    if (day)
        *day = fields.mday;
    if (hour)
        *hour = fields.hour;
    if (minute)
        *minute = fields.minute;
    if (second)
        *second = fields.second;
    return true;
}

bool ZyDate::fromYMDHMS(int year, int month, int day, int hour, int minute, int second)
{
    CalendarFields fields;
    fields.year = std::int64_t(year) - 1900;
    fields.month = std::int64_t(month) - 1;
    fields.mday = day;
    fields.hour = hour;
    fields.minute = minute;
    fields.second = second;
    std::int64_t usec = 0;
    if (!implodeGmt(fields, usec))
        return false;
    mSecondsSinceEpoch = double(usec) / double(USEC_PER_SEC);
    return true;
}

ZyDate ZyDate::now()
{
    return ZyDate(ZyTimer::getTotalSeconds());
}
