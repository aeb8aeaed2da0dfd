// Name-value pairs: parsing the text form (optional class and send-to words), the value types,
// printing, and the shared name table.
#include "zynamevalue.h"

#include "zylogcapture.h"
#include "zystringtable.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZyNameValue, ParsesClassSendtoAndValue)
{
    struct Case
    {
        const char* line;
        ENameValueType type;
        ENameValueClass nvclass;
        ENameValueSendto sendto;
        const char* printed;
        const char* warning;
    };
    const Case cases[] = {
        {"FirstName STRING RW DS Some Body", NVT_STRING, NVC_READ_WRITE, NVS_DATA_SIM, "FirstName STRING RW DS Some Body",
         nullptr},
        {"FirstName STRING Two Words", NVT_STRING, NVC_READ_WRITE, NVS_SIM, "FirstName STRING RW S Two Words", nullptr},
        {"  Tabbed\tSTRING\tR\tSV\tvalue  ", NVT_STRING, NVC_READ_ONLY, NVS_SIM_VIEWER, "Tabbed STRING R SV value  ",
         nullptr},
        {"Long U32 READ_ONLY SIM_SPACE_VIEWER 7", NVT_U32, NVC_READ_ONLY, NVS_DATA_SIM_VIEWER, "Long U32 R DSV 7", nullptr},
        {"Words F32 READ_WRITE SIM_VIEWER 1.5", NVT_F32, NVC_READ_WRITE, NVS_SIM_VIEWER, "Words F32 RW SV 1.500000",
         nullptr},
        // A value beginning with S is taken for the send-to word; one beginning with R for the class.
        {"Nick STRING Sunny day", NVT_STRING, NVC_READ_WRITE, NVS_NULL, "Nick STRING RW S day",
         "ZyNameValue::init() - unknown sendto field Sunny for NV Nick"},
        {"Nick STRING Rainy day", NVT_STRING, NVC_NULL, NVS_SIM, "Nick STRING Rainy S day", nullptr},
        {"Cam CAMERA RW S x", NVT_NULL, NVC_READ_WRITE, NVS_SIM, "Cam CAMERA RW S ",
         "Unknown name value type string CAMERA for Cam"},
        {"Count S32 R S -42", NVT_S32, NVC_READ_ONLY, NVS_SIM, "Count S32 R S -42", nullptr},
        {"Huge S32 R S 99999999999999999999", NVT_S32, NVC_READ_ONLY, NVS_SIM, "Huge S32 R S 2147483647", nullptr},
        {"Bad S32 R S abc", NVT_S32, NVC_READ_ONLY, NVS_SIM, "Bad S32 R S 0", nullptr},
        {"Big U64 R S 18446744073709551615", NVT_U64, NVC_READ_ONLY, NVS_SIM, "Big U64 R S 18446744073709551615",
         nullptr},
        {"Pos VEC3 RW S <1, 2.5, -3>", NVT_VEC3, NVC_READ_WRITE, NVS_SIM, "Pos VEC3 RW S 1.000000, 2.500000, -3.000000",
         nullptr},
        {"Pos VEC3 RW S 1, 2.5, -3", NVT_VEC3, NVC_READ_WRITE, NVS_SIM, "Pos VEC3 RW S 1.000000, 2.500000, -3.000000",
         nullptr},
        {"Pos VEC3 RW S 1e40, 2, 3", NVT_VEC3, NVC_READ_WRITE, NVS_SIM, "Pos VEC3 RW S 0.000000, 0.000000, 0.000000",
         nullptr},
        {"Pos VEC3 RW S nan, 2, 3", NVT_VEC3, NVC_READ_WRITE, NVS_SIM, "Pos VEC3 RW S 0.000000, 0.000000, 0.000000",
         nullptr},
        {"Item ASSET R S 0123", NVT_ASSET, NVC_READ_ONLY, NVS_SIM, "Item ASSET R S 0123", nullptr},
        {"lower string RW S v", NVT_NULL, NVC_READ_WRITE, NVS_SIM, "lower string RW S ",
         "Unknown name value type string string for lower"},
        {"", NVT_NULL, NVC_READ_WRITE, NVS_SIM, "  RW S ", "Unknown name value type string  for "},
    };
    for (const Case& c : cases)
    {
        ZyLogCapture log;
        ZyNameValue nv(c.line);
        EXPECT_EQ(nv.mType, c.type) << c.line;
        EXPECT_EQ(nv.mClass, c.nvclass) << c.line;
        EXPECT_EQ(nv.mSendto, c.sendto) << c.line;
        EXPECT_EQ(nv.printNameValue(), c.printed) << c.line;
        if (c.warning)
        {
            EXPECT_TRUE(log.contains(c.warning)) << c.line;
        }
    }
}

TEST(ZyNameValue, StringsOnlyFromStringPairs)
{
    ZyLogCapture log;
    ZyNameValue text("Last STRING RW S Name Here");
    ASSERT_NE(text.getString(), nullptr);
    EXPECT_STREQ(text.getString(), "Name Here");

    ZyNameValue asset("AttachItemID ASSET RW S 0123");
    EXPECT_EQ(asset.getString(), nullptr);
    EXPECT_TRUE(log.contains("AttachItemID not a string!"));

    ZyNameValue unknown("Cam CAMERA RW S x");
    EXPECT_EQ(unknown.getString(), nullptr);
    EXPECT_EQ(unknown.printData(), "");
    EXPECT_TRUE(log.contains("Trying to print unknown NameValue type CAMERA"));
}

TEST(ZyNameValue, LongValuesAreCut)
{
    const std::string line = "Long STRING RW S " + std::string(3000, 'v');
    ZyNameValue nv(line.c_str());
    EXPECT_EQ(std::string(nv.getString()).size(), 2047u);
}

TEST(ZyNameValue, SameNameSharesOnePointer)
{
    const std::int32_t before = gNVNameTable.getUniqueEntries();
    auto* first = new ZyNameValue("SharedName STRING RW S one");
    {
        ZyNameValue second("SharedName F32 RW S 2");
        EXPECT_EQ(first->mName, second.mName);
        EXPECT_EQ(first->mStringClass, second.mStringClass);
    }
    EXPECT_STREQ(first->mName, "SharedName") << "the other pair's end leaves this name valid";
    delete first;
    EXPECT_EQ(gNVNameTable.checkString("SharedName"), nullptr) << "the last pair gives the name back";
    EXPECT_GE(gNVNameTable.getUniqueEntries(), before);
}

TEST(ZyNameValue, KeywordTables)
{
    EXPECT_STREQ(NameValueTypeStrings[NVT_U64], "U64");
    EXPECT_STREQ(NameValueTypeStrings[NVT_EOF], "");
    EXPECT_STREQ(NameValueClassStrings[NVC_READ_WRITE], "RW");
    EXPECT_STREQ(NameValueSendtoStrings[NVS_DATA_SIM_VIEWER], "DSV");
}
