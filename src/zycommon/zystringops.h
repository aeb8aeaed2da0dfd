// Character classes, the process-wide date/time tables of text formatting and short readable
// numbers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ZyStringOps
{
public:
    /// True for U+1F000 to U+1FFFF.
    static bool isEmoji(wchar_t c) { return (static_cast<unsigned>(c) & ~0xFFFu) == 0x1F000u; }

    /// Computes the local and service time offsets and fills datetimeToCodes. Called at
    /// start-up with false and again when the login reply says whether daylight saving time
    /// is in effect in the service's time zone.
    static void setupDatetimeInfo(bool pacificDaylightTime);

    /// Each replaces its list by the items of a ':'-separated text.
    static void setupWeekDaysNames(const std::string& data);
    static void setupWeekDaysShortNames(const std::string& data);
    static void setupMonthNames(const std::string& data);
    static void setupMonthShortNames(const std::string& data);
    /// A template for the day of the month in which [MDAY] stands for the number.
    static void setupDayFormat(const std::string& data);

    /// "1.23K", "999.00", "-2.50M", "1.00B".
    static std::string getReadableNumber(double num);

    /// Seconds local time is behind UTC (daylight saving included).
    static std::int32_t sLocalTimeOffset;
    /// Seconds the service's time (US Pacific) is behind UTC: 25200 or 28800.
    static std::int32_t sPacificTimeOffset;
    static bool sPacificDaylightTime;
    /// Date/time token names ("hour12", "month", ...) to strftime codes.
    static std::map<std::string, std::string> datetimeToCodes;

    static std::vector<std::string> sWeekDayList;
    static std::vector<std::string> sWeekDayShortList;
    static std::vector<std::string> sMonthList;
    static std::vector<std::string> sMonthShortList;
    static std::string sDayFormat;
    static std::string sAM;
    static std::string sPM;
};
