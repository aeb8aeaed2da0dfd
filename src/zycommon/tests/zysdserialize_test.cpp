// Tests of the serialisation frame: header lines, form sniffing and the reader's budget.
#include "zysdserialize.h"

#include "zyerror.h"
#include "zysdutil.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
ZySD sample()
{
    ZySD value;
    value["name"] = "caf\xc3\xa9";
    value["list"].append(1);
    value["list"].append(2.5);
    value["bin"] = ZySD::Binary{0, 1, 0xff};
    value["id"] = ZyUUID("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    value["when"] = ZyDate(1709294400.0);
    value["flag"] = true;
    return value;
}

bool readBack(const std::string& text, ZySD& out, std::int64_t budget = ZySDSerialize::NO_BYTE_LIMIT)
{
    std::istringstream in(text);
    return ZySDSerialize::deserialize(out, in, budget);
}

TEST(ZySDSerializeTest, EveryFormRoundTripsBehindItsHeader)
{
    struct Case
    {
        ZySDSerialize::EZySD_Serialize form;
        const char* header;
    } cases[] = {
        {ZySDSerialize::FORM_BINARY, "<? ZySD/Binary ?>\n"},
        {ZySDSerialize::FORM_XML, "<? ZySD/XML ?>\n"},
        {ZySDSerialize::FORM_NOTATION, "<? zysd/notation ?>\n"},
    };
    const ZySD value = sample();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.header);
        for (auto options : {ZySDFormatter::FMT_PLAIN, ZySDFormatter::FMT_PRETTY, ZySDFormatter::FMT_HEX_BINARY})
        {
            std::ostringstream out;
            ZySDSerialize::serialize(value, out, c.form, options);
            const std::string text = out.str();
            EXPECT_EQ(text.rfind(c.header, 0), 0u) << text;
            for (std::int64_t budget : {ZySDSerialize::NO_BYTE_LIMIT, static_cast<std::int64_t>(text.size())})
            {
                ZySD back;
                EXPECT_TRUE(readBack(text, back, budget)) << text << " budget " << budget;
                EXPECT_TRUE(zysd_equals(back, value)) << zy_stream_notation_sd(back);
            }
        }
    }
}

TEST(ZySDSerializeTest, HeaderlessInputIsSniffed)
{
    std::ostringstream binary;
    ZySDSerialize::serialize(ZySD(7), binary, ZySDSerialize::FORM_BINARY);

    struct Case
    {
        std::string text;
        std::string value; // in notation
    } cases[] = {
        {"<? zysd/binary ?>\n" + binary.str().substr(binary.str().find('\n') + 1), "i7"},
        {"<? ZYSD/NOTATION ?>\r\n[i1]", "[i1]"},
        {"<?  zysd/notation?>\n\n  {'a':i1}", "{'a':i1}"},
        {"<? zysd/xml ?>\r\n<zysd><integer>3</integer></zysd>\n", "i3"},
        {"<zysd><integer>1</integer></zysd>", "i1"},
        {"<zysd>\n<map><key>k</key><string>v</string></map></zysd>\n", "{'k':'v'}"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zysd><real>1.5</real></zysd>\n", "r1.5"},
        {"{'a':i1}", "{'a':i1}"},
        {"{'a':\n  [i1, i2]\n}", "{'a':[i1,i2]}"},
        {"'a string longer than any header line'", "'a string longer than any header line'"},
        {"i5", "i5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A budget larger than the input is a cap: a one-line document may end without a line feed.
        const auto size = static_cast<std::int64_t>(c.text.size());
        for (std::int64_t budget : {ZySDSerialize::NO_BYTE_LIMIT, size, size + 100})
        {
            ZySD value;
            EXPECT_TRUE(readBack(c.text, value, budget)) << "budget " << budget;
            EXPECT_EQ(zy_stream_notation_sd(value), c.value);
        }
    }
}

TEST(ZySDSerializeTest, RefusesWhatHoldsNoValue)
{
    std::vector<std::string> warnings;
    ZyError::resetConfiguration();
    ZyError::addGenericRecorder([&](ZyError::ELevel level, const std::string& line) {
        if (level >= ZyError::LEVEL_WARN)
            warnings.push_back(line);
    });
    struct Case
    {
        std::string text;
        std::int64_t budget;
        bool warned; // "deserialize ZySD parse failure"
    } cases[] = {
        {"", ZySDSerialize::NO_BYTE_LIMIT, true},
        {"   ", ZySDSerialize::NO_BYTE_LIMIT, false},
        {"<? zysd/notation ?>\n", ZySDSerialize::NO_BYTE_LIMIT, false},
        {"<? zysd/notation ?>\n{'a':", ZySDSerialize::NO_BYTE_LIMIT, false},
        {"<? zysd/notation ?>\ns(20)'abcdefghijklmnopqrst'", 30, false},
        {"s(20)'abcdefghijklmnopqrst'", 10, false},
        {"<? zysd/binary ?>\nzzz", ZySDSerialize::NO_BYTE_LIMIT, false},
        {"<zysd><integer>1</integer>", ZySDSerialize::NO_BYTE_LIMIT, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        warnings.clear();
        ZySD value(1);
        EXPECT_FALSE(readBack(c.text, value, c.budget));
        bool found = false;
        for (const std::string& line : warnings)
            found = found || line.find("deserialize ZySD parse failure") != std::string::npos;
        EXPECT_EQ(found, c.warned);
    }
    ZyError::resetConfiguration();
}

TEST(ZySDSerializeTest, UnknownFormWritesNothing)
{
    std::vector<std::string> warnings;
    ZyError::resetConfiguration();
    ZyError::addGenericRecorder([&](ZyError::ELevel, const std::string& line) { warnings.push_back(line); });
    std::ostringstream out;
    ZySDSerialize::serialize(ZySD(1), out, static_cast<ZySDSerialize::EZySD_Serialize>(3));
    ZyError::resetConfiguration();
    EXPECT_TRUE(out.str().empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("WARNING"), std::string::npos);
    EXPECT_NE(warnings[0].find("serialize request for unknown EZySD_Serialize"), std::string::npos);
}

TEST(ZySDSerializeTest, OptionsGovernTheOutput)
{
    std::ostringstream pretty;
    ZySDSerialize::serialize(zysd::map("a", 1), pretty, ZySDSerialize::FORM_NOTATION, ZySDFormatter::FMT_PRETTY);
    EXPECT_EQ(pretty.str(), "<? zysd/notation ?>\n{\n    'a':i1\n}");
    std::ostringstream plain;
    ZySDSerialize::serialize(ZySD::Binary{1}, plain, ZySDSerialize::FORM_NOTATION, ZySDFormatter::FMT_PLAIN);
    EXPECT_EQ(plain.str(), std::string("<? zysd/notation ?>\nb(1)\"\x01\"", 27));
}

TEST(ZySDSerializeTest, TruncatedOrDamagedInputIsRefusedWithoutHarm)
{
    const ZySD value = sample();
    for (auto form : {ZySDSerialize::FORM_BINARY, ZySDSerialize::FORM_XML, ZySDSerialize::FORM_NOTATION})
    {
        std::ostringstream out;
        ZySDSerialize::serialize(value, out, form);
        const std::string text = out.str();
        SCOPED_TRACE(text);
        // Every prefix that cuts into the document (not just its final line feed) lacks its
        // end: never a value equal to the whole.
        const std::size_t end = text.find_last_not_of('\n') + 1;
        for (std::size_t length = 0; length < end; ++length)
        {
            ZySD back;
            const bool read = readBack(text.substr(0, length), back);
            EXPECT_FALSE(read && zysd_equals(back, value)) << "prefix " << length;
        }
        // Damaged bytes give a result or a refusal, never a crash or a hang.
        for (std::size_t at = 0; at < text.size(); ++at)
        {
            for (char bad : {'\0', '\xff', '(', '"', '9'})
            {
                std::string damaged = text;
                damaged[at] = bad;
                ZySD back;
                (void)readBack(damaged, back, static_cast<std::int64_t>(damaged.size()));
            }
        }
    }
}

} // namespace
