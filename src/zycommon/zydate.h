// A point in time as seconds since 1970-01-01T00:00:00Z (a double, so fractions of a second
// survive), with its ISO-8601 UTC text form and strftime-style UTC and local formatting.
#pragma once

#include <ctime>
#include <iosfwd>
#include <string>

class ZyDate
{
public:
    /// The epoch.
    ZyDate() = default;
    explicit ZyDate(double secondsSinceEpoch) : mSecondsSinceEpoch(secondsSinceEpoch) {}
    /// Parses the ISO-8601 text; text that does not parse logs a warning and gives the epoch.
    explicit ZyDate(const std::string& text);

    /// Parses the ISO-8601 text; on failure the date keeps its value and nothing is logged.
    [[nodiscard]] bool fromString(const std::string& text);
    /// Reads year-month-dayThour:minute:second[.fraction] and a zone ("Z" or +hh[:mm] / -hh[:mm]).
    [[nodiscard]] bool fromStream(std::istream& s);

    /// "YYYY-MM-DDTHH:MM:SS[.hh]Z" in UTC, with at most two digits of fraction.
    std::string asString() const;
    void toStream(std::ostream& s) const;

    /// "Friday, 01 Mar 2024 12:00:00 GMT" in the locale of the user interface.
    std::string asRFC1123() const;
    /// The whole seconds in UTC formatted by strftime with the pattern.
    std::string toHTTPDateString(std::string format) const;
    /// The whole seconds in local time formatted by strftime with the pattern.
    std::string toLocalDateString(std::string format) const;
    /// Formats a broken-down time, switching the time locale to the interface's first when needed.
    static std::string toHTTPDateString(std::tm* time, std::string format);

    /// Breaks the date down in UTC into the fields asked for (month 1-12); false when it cannot.
    [[nodiscard]] bool split(int* year, int* month = nullptr, int* day = nullptr, int* hour = nullptr,
                             int* minute = nullptr, int* second = nullptr) const;
    /// Sets the date from UTC fields (month 1-12; other fields carry over when out of range).
    /// False, keeping the date, for a month outside 1-12 or a time before the epoch.
    [[nodiscard]] bool fromYMDHMS(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                                  int second = 0);

    double secondsSinceEpoch() const { return mSecondsSinceEpoch; }
    void secondsSinceEpoch(double seconds) { mSecondsSinceEpoch = seconds; }

    /// The current wall-clock time.
    static ZyDate now();

    bool operator<(const ZyDate& rhs) const { return mSecondsSinceEpoch < rhs.mSecondsSinceEpoch; }
    bool operator>(const ZyDate& rhs) const { return rhs < *this; }
    bool operator==(const ZyDate& rhs) const { return mSecondsSinceEpoch == rhs.mSecondsSinceEpoch; }
    bool operator!=(const ZyDate& rhs) const { return !(*this == rhs); }

private:
    double mSecondsSinceEpoch = 0.0;
};

std::ostream& operator<<(std::ostream& s, const ZyDate& date);
