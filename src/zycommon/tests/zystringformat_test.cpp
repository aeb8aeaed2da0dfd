// Tests of [NAME] substitution, number and date/time formatting and readable numbers.
#include "zystring.h"

#include "zyerror.h"
#include "zysd.h"
#include "zystringops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
typedef ZyStringUtilBase<char> SU;

/// Resets the formatting state every test relies on, and captures log lines.
class StringFormatTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        ZyError::addGenericRecorder([this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
        SU::setLocale("");
        ZyStringOps::setupDatetimeInfo(false);
        clearNames();
    }
    void TearDown() override
    {
        SU::setLocale("");
        clearNames();
        ZyError::resetConfiguration();
    }
    static void clearNames()
    {
        ZyStringOps::sWeekDayList.clear();
        ZyStringOps::sWeekDayShortList.clear();
        ZyStringOps::sMonthList.clear();
        ZyStringOps::sMonthShortList.clear();
        ZyStringOps::sDayFormat.clear();
        ZyStringOps::sAM.clear();
        ZyStringOps::sPM.clear();
    }
    std::vector<std::string> mLines;
};

// 2024-03-01 (a Friday) 22:13:20 UTC.
constexpr std::int32_t kFridayNight = 1709331200;
} // namespace

TEST_F(StringFormatTest, FindsTheInnermostToken)
{
    struct Case
    {
        const char* text;
        std::string::size_type start;
        std::string::size_type open; // npos: none
        std::string::size_type next;
        std::vector<std::string> pieces;
    } cases[] = {
        {"Hi [NAME]!", 0, 3, 9, {"NAME"}},
        {"[[NAME]]", 0, 1, 7, {"NAME"}},
        {"[ A , number ,2 ]", 0, 0, 17, {"A", "number", "2"}},
        {"[NAME", 0, std::string::npos, 0, {}},
        {"NAME]", 0, std::string::npos, 0, {}},
        {"[a] [b]", 3, 4, 7, {"b"}},
        {"[a]", 3, std::string::npos, 3, {}},
        {"[]", 0, 0, 2, {}},
        {"] [x]", 0, 2, 5, {"x"}},
    };
    for (const Case& c : cases)
    {
        std::string::size_type start = c.start;
        std::vector<std::string> pieces;
        EXPECT_EQ(SU::getSubstitution(c.text, start, pieces), c.open) << c.text;
        EXPECT_EQ(start, c.next) << c.text;
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

TEST_F(StringFormatTest, SubstitutesFromAFormatMap)
{
    SU::format_map_t args;
    args["NAME"] = "Bob";
    args["[BRACKETED]"] = "yes";
    args["AMOUNT"] = "1234.5";
    args["COUNT"] = "1234";
    args["WORD"] = "abc";
    args["EMPTY"] = "";
    args["datetime"] = std::to_string(kFridayNight);
    struct Case
    {
        const char* text;
        const char* expected;
        std::int32_t count;
    } cases[] = {
        {"Hi [NAME]!", "Hi Bob!", 1},
        {"[UNKNOWN] x", "[UNKNOWN] x", 0},
        {"[NAME,other]", "[NAME,other]", 0},
        {"[[NAME]]", "[Bob]", 1},
        {"[NAME", "[NAME", 0},
        {"[BRACKETED] [name]", "yes [name]", 1},
        {"[ NAME ] and [NAME][NAME]", "Bob and BobBob", 3},
        {"[AMOUNT,number,2]", "1234.50", 1},
        {"[COUNT,number]", "1234", 1},
        {"[WORD,number]", "abc", 1},
        {"[MISSING,number,2]", "[MISSING,number,2]", 0},
        {"[EMPTY]|", "|", 1},
        {"[]", "[]", 0},
        {"[hour24,datetime,utc]:[min,datetime,utc]", "22:13", 2},
        {"[nosuchfield,datetime,utc]", "[nosuchfield,datetime,utc]", 0},
        {"no tokens", "no tokens", 0},
        {"", "", 0},
    };
    for (const Case& c : cases)
    {
        std::string text = c.text;
        EXPECT_EQ(SU::format(text, args), c.count) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }

    // Without a usable "datetime" argument a date token stays as written.
    for (const char* when : {"", "soon"})
    {
        SU::format_map_t noDate = {{"datetime", when}};
        std::string text = "at [hour24,datetime,utc]";
        EXPECT_EQ(SU::format(text, noDate), 0);
        EXPECT_EQ(text, "at [hour24,datetime,utc]");
    }
    SU::format_map_t none;
    std::string text = "at [hour24,datetime,utc]";
    EXPECT_EQ(SU::format(text, none), 0);
}

TEST_F(StringFormatTest, SubstitutesFromAStructuredDataMap)
{
    ZySD args;
    args["NAME"] = "Bob";
    args["[TAG]"] = "t";
    args["N"] = 7;
    std::string text = "[NAME] [TAG] [N,number,1] [X]";
    EXPECT_EQ(SU::format(text, args), 3);
    EXPECT_EQ(text, "Bob t 7.0 [X]");

    // An absent "datetime" counts as the epoch.
    text = "[year,datetime,utc]";
    EXPECT_EQ(SU::format(text, args), 1);
    EXPECT_EQ(text, "1970");
    args["datetime"] = kFridayNight;
    text = "[year,datetime,utc]-[mthnum,datetime,utc]";
    EXPECT_EQ(SU::format(text, args), 2);
    EXPECT_EQ(text, "2024-03");

    for (const ZySD& notMap : {ZySD(), ZySD("[NAME]"), ZySD::emptyArray()})
    {
        std::string unchanged = "[NAME]";
        EXPECT_EQ(SU::format(unchanged, notMap), 0);
        EXPECT_EQ(unchanged, "[NAME]");
    }
}

TEST_F(StringFormatTest, FormatsNumbers)
{
    struct Case
    {
        const char* number;
        const char* decimals;
        const char* expected;
    } cases[] = {
        {"1234.5", "2", "1234.50"},
        {"1234", "0", "1234"},
        {"1234.9", "0", "1234"},
        {"abc", "0", "abc"},
        {"abc", "2", "abc"},
        {"-0.125", "1", "-0.1"},
        {"3", "x", "3"},
        {"12345678.91", "2", "12345678.91"},
        {"1e39", "2", "1e39"},
        {"-1e39", "2", "-1e39"},
        {"99999999999", "0", "99999999999"},
        {"2.5", "-3", "2"},
    };
    for (const Case& c : cases)
    {
        std::string text = c.number;
        SU::formatNumber(text, c.decimals);
        EXPECT_EQ(text, c.expected) << c.number << " with " << c.decimals;
    }

    std::string many = "1.5";
    SU::formatNumber(many, "100000000");
    EXPECT_LE(many.size(), 30u);
    EXPECT_EQ(many.rfind("1.50", 0), 0u);
}

TEST_F(StringFormatTest, ABadLocaleIsReportedOnceAndIgnored)
{
    SU::setLocale("xx_NOWHERE.bogus");
    for (int i = 0; i < 3; ++i)
    {
        std::string text = "1234";
        SU::formatNumber(text, "1");
        EXPECT_EQ(text, "1234.0");
    }
    ASSERT_EQ(mLines.size(), 1u);
    EXPECT_NE(mLines[0].find("#Locale#"), std::string::npos);
    EXPECT_NE(mLines[0].find("Cannot set locale to xx_NOWHERE.bogus"), std::string::npos);

    SU::setLocale("C.utf8");
    std::string text = "1234";
    SU::formatNumber(text, "0");
    EXPECT_EQ(text, "1234");
    EXPECT_EQ(mLines.size(), 1u);
}

TEST_F(StringFormatTest, FormatsDateFieldsInEachZone)
{
    struct Case
    {
        const char* token;
        const char* parameter;
        std::int32_t seconds;
        bool known;
        const char* expected;
    } cases[] = {
        {"timezone", "utc", kFridayNight, true, "GMT"},
        {"timezone", "local", kFridayNight, true, ""},
        {"timezone", "", kFridayNight, true, "OVT"},
        {"timezone", "slt", kFridayNight, true, "OVT"},
        {"hour24", "utc", kFridayNight, true, "22"},
        {"hour", "", kFridayNight, true, "14"}, // the service's standard time: 8 hours behind
        {"hour12", "utc", kFridayNight, true, "10"},
        {"hour12", "utc", kFridayNight - 13 * 3600, true, "9"}, // leading zero dropped
        {"ampm", "utc", kFridayNight, true, "PM"},
        {"weekday", "utc", kFridayNight, true, "Friday"},
        {"wkday", "utc", kFridayNight, true, "Fri"},
        {"month", "utc", kFridayNight, true, "March"},
        {"mth", "utc", kFridayNight, true, "Mar"},
        {"day", "utc", kFridayNight, true, "01"},
        {"sday", "utc", kFridayNight, true, "1"},
        {"year2", "utc", kFridayNight, true, "24"},
        {"year4", "utc", kFridayNight, true, "2024"},
        {"second", "utc", kFridayNight, true, "20"},
        {"day", "", kFridayNight - 23 * 3600, true, "29"}, // shifted back into February
        {"year", "utc", -5, true, "1970"},                  // a negative time is the epoch
        {"hour24", "", 100, true, "00"},
        {"unknown", "utc", kFridayNight, false, ""},
    };
    for (const Case& c : cases)
    {
        std::string replacement = "previous";
        EXPECT_EQ(SU::formatDatetime(replacement, c.token, c.parameter, c.seconds), c.known) << c.token;
        EXPECT_EQ(replacement, c.expected) << c.token << "," << c.parameter;
    }

    ZyStringOps::setupDatetimeInfo(true);
    std::string replacement;
    EXPECT_TRUE(SU::formatDatetime(replacement, "hour", "", kFridayNight));
    EXPECT_EQ(replacement, "15");
}

TEST_F(StringFormatTest, TheTwelveHourClockExample)
{
    SU::format_map_t args = {{"datetime", std::to_string(kFridayNight)}};
    std::string text = "[hour12,datetime,utc]:[min,datetime,utc] [ampm,datetime,utc]";
    EXPECT_EQ(SU::format(text, args), 3);
    EXPECT_EQ(text, "10:13 PM");
}

TEST_F(StringFormatTest, TranslatedNamesReplaceTheLibrarysOnes)
{
    ZyStringOps::setupWeekDaysNames("Sonntag:Montag:Dienstag:Mittwoch:Donnerstag:Freitag:Samstag");
    ZyStringOps::setupWeekDaysShortNames("So:Mo:Di:Mi:Do:Fr:Sa");
    ZyStringOps::setupMonthNames("Januar:Februar:M\xC3\xA4rz:April:Mai:Juni:Juli:August:September:Oktober:"
                                 "November:Dezember");
    ZyStringOps::setupMonthShortNames("Jan:Feb:Mrz:Apr:Mai:Jun:Jul:Aug:Sep:Okt:Nov:Dez");
    ZyStringOps::setupDayFormat("[MDAY].");
    ZyStringOps::sAM = "vorm.";
    ZyStringOps::sPM = "nachm.";

    struct Case
    {
        const char* token;
        const char* expected;
    } cases[] = {
        {"weekday", "Freitag"}, {"wkday", "Fr"}, {"month", "M\xC3\xA4rz"},
        {"mth", "Mar"}, // the short month list is not used
        {"day", "1."},  {"ampm", "nachm."},      {"sday", "1"},
    };
    for (const Case& c : cases)
    {
        std::string replacement;
        EXPECT_TRUE(SU::formatDatetime(replacement, c.token, "utc", kFridayNight));
        EXPECT_EQ(replacement, c.expected) << c.token;
    }
    std::string morning;
    EXPECT_TRUE(SU::formatDatetime(morning, "ampm", "utc", kFridayNight - 12 * 3600));
    EXPECT_EQ(morning, "vorm.");

    // A list of the wrong length falls back to the library's names.
    ZyStringOps::setupWeekDaysNames("Sun:Mon:");
    EXPECT_EQ(ZyStringOps::sWeekDayList.size(), 3u);
    std::string replacement;
    EXPECT_TRUE(SU::formatDatetime(replacement, "weekday", "utc", kFridayNight));
    EXPECT_EQ(replacement, "Friday");
}

TEST_F(StringFormatTest, LocalTimeFollowsTheZone)
{
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    ASSERT_EQ(setenv("TZ", "XST5", 1), 0); // five hours behind UTC, no daylight saving
    tzset();
    ZyStringOps::setupDatetimeInfo(false);
    EXPECT_EQ(ZyStringOps::sLocalTimeOffset, 18000);
    EXPECT_EQ(ZyStringOps::sPacificTimeOffset, 28800);
    EXPECT_FALSE(ZyStringOps::sPacificDaylightTime);
    std::string replacement;
    EXPECT_TRUE(SU::formatDatetime(replacement, "hour24", "local", kFridayNight));
    EXPECT_EQ(replacement, "17");

    ASSERT_EQ(setenv("TZ", "YST-3", 1), 0); // three hours ahead
    tzset();
    ZyStringOps::setupDatetimeInfo(true);
    EXPECT_EQ(ZyStringOps::sLocalTimeOffset, -10800);
    EXPECT_EQ(ZyStringOps::sPacificTimeOffset, 25200);
    EXPECT_TRUE(ZyStringOps::sPacificDaylightTime);
    EXPECT_TRUE(SU::formatDatetime(replacement, "hour24", "local", kFridayNight));
    EXPECT_EQ(replacement, "01");

    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(StringOps, ReadableNumbers)
{
    struct Case
    {
        double value;
        const char* expected;
    } cases[] = {
        {1234, "1.23K"},       {999, "999.00"},  {-2500000, "-2.50M"}, {1e9, "1.00B"},
        {999999, "1000.00K"},  {0, "0.00"},      {-999.5, "-999.50"},  {1e6, "1.00M"},
        {-1e12, "-1000.00B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZyStringOps::getReadableNumber(c.value), c.expected) << c.value;
}
