// The process-wide date/time tables of text formatting and short readable numbers.
#include "zystringops.h"

#include "zyformat.h"
#include "zystring.h"

#include <cmath>
#include <ctime>

std::int32_t ZyStringOps::sLocalTimeOffset = 0;
std::int32_t ZyStringOps::sPacificTimeOffset = 0;
bool ZyStringOps::sPacificDaylightTime = false;
std::map<std::string, std::string> ZyStringOps::datetimeToCodes;
std::vector<std::string> ZyStringOps::sWeekDayList;
std::vector<std::string> ZyStringOps::sWeekDayShortList;
std::vector<std::string> ZyStringOps::sMonthList;
std::vector<std::string> ZyStringOps::sMonthShortList;
std::string ZyStringOps::sDayFormat;
std::string ZyStringOps::sAM;
std::string ZyStringOps::sPM;

void ZyStringOps::setupDatetimeInfo(bool pacificDaylightTime)
{
    const std::time_t now = std::time(nullptr);
    std::tm utcFields{};
    std::tm localFields{};
    gmtime_r(&now, &utcFields);
    localtime_r(&now, &localFields);
    const bool localDaylight = localFields.tm_isdst > 0;
    // Both sets of fields read back as local time: their difference is the zone's offset.
    const std::time_t utcAsLocal = std::mktime(&utcFields);
    const std::time_t localAsLocal = std::mktime(&localFields);
    sLocalTimeOffset = static_cast<std::int32_t>(utcAsLocal - localAsLocal);
    if (localDaylight)
        sLocalTimeOffset -= 3600;

    sPacificDaylightTime = pacificDaylightTime;
    sPacificTimeOffset = pacificDaylightTime ? 25200 : 28800;

    datetimeToCodes = {
        {"wkday", "%a"},   {"weekday", "%A"}, {"year4", "%Y"},  {"year", "%Y"},   {"year2", "%y"},
        {"mth", "%b"},     {"month", "%B"},   {"mthnum", "%m"}, {"day", "%d"},    {"sday", "%-d"},
        {"hour24", "%H"},  {"hour", "%H"},    {"hour12", "%I"}, {"min", "%M"},    {"ampm", "%p"},
        {"second", "%S"},  {"timezone", "%Z"},
    };
}

void ZyStringOps::setupWeekDaysNames(const std::string& data)
{
    tokenizeStringToArray(data, sWeekDayList);
}

void ZyStringOps::setupWeekDaysShortNames(const std::string& data)
{
    tokenizeStringToArray(data, sWeekDayShortList);
}

void ZyStringOps::setupMonthNames(const std::string& data)
{
    tokenizeStringToArray(data, sMonthList);
}

void ZyStringOps::setupMonthShortNames(const std::string& data)
{
    tokenizeStringToArray(data, sMonthShortList);
}

void ZyStringOps::setupDayFormat(const std::string& data)
{
    sDayFormat = data;
}

std::string ZyStringOps::getReadableNumber(double num)
{
    const double a = std::fabs(num);
    if (a >= 1e9)
        return zyformat("%.2lfB", num / 1e9);
    if (a >= 1e6)
        return zyformat("%.2lfM", num / 1e6);
    if (a >= 1e3)
        return zyformat("%.2lfK", num / 1e3);
    return zyformat("%.2lf", num);
}
