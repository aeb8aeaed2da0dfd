// [NAME] substitution of translated texts, with locale-aware numbers and date/time fields.
#include "zystring.h"

#include "zydate.h"
#include "zyerror.h"
#include "zysd.h"
#include "zystringops.h"

#include <cmath>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace
{
/// The largest single-precision value: numbers beyond it are left as written.
constexpr double kLargestFloat = 3.4028234663852886e38;
/// More digits after the point than a double can carry are padding.
constexpr std::int32_t kMaxDecimals = 20;

/// Seconds for a [FIELD,datetime,ZONE] token from a format map: its "datetime" entry.
bool datetimeSeconds(const ZyStringUtilBase<char>::format_map_t& substitutions, std::int32_t& seconds)
{
    const auto found = substitutions.find(ZyFormatMapString("datetime"));
    return found != substitutions.end() &&
           ZyStringUtilBase<char>::convertToS32(found->second.getString(), seconds);
}

/// From a ZySD map: its "datetime" entry read as an integer, 0 when absent.
bool datetimeSeconds(const ZySD& substitutions, std::int32_t& seconds)
{
    seconds = substitutions.has("datetime") ? substitutions["datetime"].asInteger() : 0;
    return true;
}

template <class Substitutions> std::int32_t substitute(std::string& text, const Substitutions& substitutions)
{
    typedef ZyStringUtilBase<char> SU;
    std::string output;
    output.reserve(text.size());
    std::int32_t count = 0;
    std::string::size_type previousEnd = 0;
    std::vector<std::string> pieces;
    while (true)
    {
        std::string::size_type end = previousEnd;
        const std::string::size_type open = SU::getSubstitution(text, end, pieces);
        if (open == std::string::npos)
        {
            output.append(text, previousEnd, std::string::npos);
            text.swap(output);
            return count;
        }
        output.append(text, previousEnd, open - previousEnd);

        std::string replacement;
        bool replaced = false;
        if (pieces.size() == 1)
        {
            replaced = SU::simpleReplacement(replacement, pieces[0], substitutions);
        }
        else if (pieces.size() >= 2 && pieces[1] == "datetime")
        {
            const std::string parameter = pieces.size() > 2 ? pieces[2] : std::string();
            std::int32_t seconds = 0;
            if (datetimeSeconds(substitutions, seconds))
                replaced = SU::formatDatetime(replacement, pieces[0], parameter, seconds);
        }
        else if (pieces.size() >= 2 && pieces[1] == "number")
        {
            const std::string decimals = pieces.size() > 2 ? pieces[2] : std::string("0");
            if (SU::simpleReplacement(replacement, pieces[0], substitutions))
            {
                SU::formatNumber(replacement, decimals);
                replaced = true;
            }
        }

        if (replaced)
        {
            output += replacement;
            ++count;
        }
        else
        {
            output.append(text, open, end - open);
        }
        previousEnd = end;
        pieces.clear();
    }
}
} // namespace

template <class T>
typename ZyStringUtilBase<T>::size_type ZyStringUtilBase<T>::getSubstitution(const string_type& text,
                                                                             size_type& start,
                                                                             std::vector<string_type>& tokens)
{
    if (start >= text.size())
        return string_type::npos;
    const size_type firstOpen = text.find('[', start);
    if (firstOpen == string_type::npos)
        return string_type::npos;
    const size_type close = text.find(']', firstOpen);
    if (close == string_type::npos)
        return string_type::npos;
    const size_type open = text.rfind('[', close);
    getTokens(text.substr(open + 1, close - open - 1), tokens, ",");
    start = close + 1;
    return open;
}

template <class T>
bool ZyStringUtilBase<T>::simpleReplacement(string_type& replacement, const string_type& token,
                                            const format_map_t& substitutions)
{
    auto found = substitutions.find(ZyFormatMapString(token));
    if (found == substitutions.end())
        found = substitutions.find(ZyFormatMapString("[" + token + "]"));
    if (found == substitutions.end())
        return false;
    replacement = found->second.getString();
    return true;
}

template <class T>
bool ZyStringUtilBase<T>::simpleReplacement(string_type& replacement, const string_type& token,
                                            const ZySD& substitutions)
{
    if (substitutions.has(token))
    {
        replacement = substitutions[token].asString();
        return true;
    }
    const string_type bracketed = "[" + token + "]";
    if (substitutions.has(bracketed))
    {
        replacement = substitutions[bracketed].asString();
        return true;
    }
    return false;
}

template <class T> std::int32_t ZyStringUtilBase<T>::format(string_type& text, const format_map_t& substitutions)
{
    return substitute(text, substitutions);
}

template <class T> std::int32_t ZyStringUtilBase<T>::format(string_type& text, const ZySD& substitutions)
{
    if (!substitutions.isMap())
        return 0;
    return substitute(text, substitutions);
}

template <class T> void ZyStringUtilBase<T>::formatNumber(string_type& numberText, const string_type& decimalsText)
{
    std::int32_t decimals = 0;
    if (!convertToS32(decimalsText, decimals) || decimals < 0)
        decimals = 0;
    // A count from a translated text must not make the stream write megabytes of zeros.
    if (decimals > kMaxDecimals)
        decimals = kMaxDecimals;

    std::ostringstream out;
    if (!sLocale.empty())
    {
        try
        {
            out.imbue(std::locale(sLocale.c_str()));
        }
        catch (const std::runtime_error&)
        {
            ZY_WARNS_ONCE("Locale") << "Cannot set locale to " << sLocale << ZY_ENDL;
        }
    }

    if (decimals != 0)
    {
        double value = 0.0;
        // Formatted in double precision: single precision would show 12345678.91 as
        // 12345679.00.
        if (convertToF64(numberText, value) && std::fabs(value) <= kLargestFloat)
        {
            out << std::fixed << std::showpoint << std::setprecision(decimals) << value;
            numberText = out.str();
        }
    }
    else
    {
        std::int32_t value = 0;
        if (convertToS32(numberText, value))
        {
            out << value;
            numberText = out.str();
        }
    }
}

template <class T>
bool ZyStringUtilBase<T>::formatDatetime(string_type& replacement, const string_type& token,
                                         const string_type& parameter, std::int32_t seconds)
{
    std::int64_t shifted = seconds;
    if (parameter == "local")
        shifted -= ZyStringOps::sLocalTimeOffset;
    else if (parameter != "utc")
        shifted -= ZyStringOps::sPacificTimeOffset;
    if (shifted < 0)
        shifted = 0;
    const std::time_t when = static_cast<std::time_t>(shifted);
    std::tm fields{};
    gmtime_r(&when, &fields);

    const auto found = ZyStringOps::datetimeToCodes.find(token);
    const std::string code = found != ZyStringOps::datetimeToCodes.end() ? found->second : std::string();
    if (code.empty())
    {
        replacement.clear();
        return false;
    }

    if (code == "%Z")
    {
        replacement = parameter == "local" ? "" : parameter == "utc" ? "GMT" : "OVT";
        return true;
    }

    if (code == "%A" && ZyStringOps::sWeekDayList.size() == 7)
    {
        replacement = ZyStringOps::sWeekDayList[static_cast<std::size_t>(fields.tm_wday)];
    }
    else if (code == "%a" && ZyStringOps::sWeekDayShortList.size() == 7)
    {
        replacement = ZyStringOps::sWeekDayShortList[static_cast<std::size_t>(fields.tm_wday)];
    }
    else if (code == "%B" && ZyStringOps::sMonthList.size() == 12)
    {
        replacement = ZyStringOps::sMonthList[static_cast<std::size_t>(fields.tm_mon)];
    }
    else if (code == "%d" && !ZyStringOps::sDayFormat.empty())
    {
        format_map_t args;
        args[ZyFormatMapString("MDAY")] = ZyFormatMapString(std::to_string(fields.tm_mday));
        replacement = ZyStringOps::sDayFormat;
        format(replacement, args);
    }
    else if (code == "%-d")
    {
        replacement = std::to_string(fields.tm_mday);
    }
    else if (code == "%p" && !ZyStringOps::sAM.empty() && !ZyStringOps::sPM.empty())
    {
        replacement = fields.tm_hour < 12 ? ZyStringOps::sAM : ZyStringOps::sPM;
    }
    else
    {
        replacement = ZyDate::toHTTPDateString(&fields, code);
    }

    if (token == "hour12" && !replacement.empty() && replacement[0] == '0')
        replacement.erase(0, 1);
    return true;
}

template std::string::size_type ZyStringUtilBase<char>::getSubstitution(const std::string&, std::string::size_type&,
                                                                        std::vector<std::string>&);
template bool ZyStringUtilBase<char>::simpleReplacement(std::string&, const std::string&, const format_map_t&);
template bool ZyStringUtilBase<char>::simpleReplacement(std::string&, const std::string&, const ZySD&);
template std::int32_t ZyStringUtilBase<char>::format(std::string&, const format_map_t&);
template std::int32_t ZyStringUtilBase<char>::format(std::string&, const ZySD&);
template void ZyStringUtilBase<char>::formatNumber(std::string&, const std::string&);
template bool ZyStringUtilBase<char>::formatDatetime(std::string&, const std::string&, const std::string&,
                                                     std::int32_t);
