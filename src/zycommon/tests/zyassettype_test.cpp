// Asset type names and properties, and the dictionaries behind named enumerations.
#include "zyassettype.h"
#include "zydictionary.h"

#include "zyerror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
typedef ZyAssetType A;

std::string text(const char* s)
{
    return s ? s : "(null)";
}
} // namespace

TEST(AssetTypeTest, NamesOfCodes)
{
    struct Case
    {
        int code;
        const char* desc;
        const char* type;
        const char* human;
    };
    const Case cases[] = {
        {0, "TEXTURE", "texture", "texture"},
        {1, "SOUND", "sound", "sound"},
        {17, "SOUND_WAV", "snd_wav", "sound"},
        {20, "ANIMATION", "animatn", "animation"},
        {25, "FOLDER_LINK", "link_f", "sym folder link"},
        {49, "MESH", "mesh", "mesh"},
        {59, "GLTF_BIN", "glbin", "GLTF binary"},
        {255, "UNKNOWN", "invalid", "(null)"},
        {-1, "NONE", "-1", "(null)"},
        {9, "zyassettype_bad_lookup", "zyassettype_bad_lookup", "zyassettype_bad_lookup"},
        {60, "zyassettype_bad_lookup", "zyassettype_bad_lookup", "zyassettype_bad_lookup"},
        {-2, "zyassettype_bad_lookup", "zyassettype_bad_lookup", "zyassettype_bad_lookup"},
    };
    for (const Case& c : cases)
    {
        const auto type = static_cast<A::EType>(c.code);
        EXPECT_EQ(A::getDesc(type), c.desc) << c.code;
        EXPECT_EQ(text(A::lookup(type)), c.type) << c.code;
        EXPECT_EQ(text(A::lookupHumanReadable(type)), c.human) << c.code;
    }
}

TEST(AssetTypeTest, CodesOfNames)
{
    struct Case
    {
        const char* name;
        int code;
    };
    const Case cases[] = {
        {"texture", 0}, {"animatn", 20}, {"Texture", 255}, {"", 255},      {"invalid", 255},
        {"-1", -1},     {"link_f", 25},  {"glbin", 59},    {"animation", 255}, {"texture ", 255},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(A::lookup(std::string(c.name)), c.code) << c.name;
        EXPECT_EQ(A::lookup(c.name), c.code) << c.name;
    }
    EXPECT_EQ(A::lookup(static_cast<const char*>(nullptr)), A::AT_UNKNOWN);
    for (int code = -1; code < 60; ++code)
    {
        const char* name = A::lookup(static_cast<A::EType>(code));
        if (std::strcmp(name, A::BADLOOKUP) != 0)
        {
            EXPECT_EQ(A::lookup(name), code) << "type names are unique: " << name;
        }
    }
}

TEST(AssetTypeTest, Properties)
{
    struct Case
    {
        int code;
        bool link;
        bool fetch;
        bool knowable;
    };
    const Case cases[] = {
        {0, true, false, true},  {1, true, true, true},    {2, true, false, false},  {7, true, false, true},
        {22, false, false, false}, {24, false, false, true}, {25, false, false, true}, {49, false, false, false},
        {56, true, true, true},  {255, false, false, false}, {-1, false, false, false}, {9, false, false, false},
    };
    for (const Case& c : cases)
    {
        const auto type = static_cast<A::EType>(c.code);
        EXPECT_EQ(A::lookupCanLink(type), c.link) << c.code;
        EXPECT_EQ(A::lookupIsAssetFetchByIDAllowed(type), c.fetch) << c.code;
        EXPECT_EQ(A::lookupIsAssetIDKnowable(type), c.knowable) << c.code;
    }
    for (int code = -2; code < 300; ++code)
        EXPECT_EQ(A::lookupIsLinkType(static_cast<A::EType>(code)), code == 24 || code == 25) << code;
}

namespace
{
enum ETestIndex : int
{
    TI_NONE = -1,
    TI_A = 1,
    TI_B = 2,
    TI_C = 3
};

struct TestEntry : ZyDictionaryEntry
{
    using ZyDictionaryEntry::ZyDictionaryEntry;
};

struct TestDictionary : ZyDictionary<ETestIndex, TestEntry>
{
};
} // namespace

TEST(DictionaryTest, CapitalisedNames)
{
    struct Case
    {
        const char* name;
        const char* capitalized;
    };
    const Case cases[] = {
        {"TEXTURE_TGA", "TEXTURE TGA"},
        {"body_part", "Body Part"},
        {"left-hand_glove", "Left Hand Glove"},
        {"", ""},
        {"_x", " X"},
        {"a  b", "A  B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZyDictionaryEntry(c.name).mNameCapitalized, c.capitalized) << c.name;
}

TEST(DictionaryTest, LookupByIndexAndName)
{
    TestDictionary dictionary;
    dictionary.addEntry(TI_C, new TestEntry("same"));
    dictionary.addEntry(TI_B, new TestEntry("same"));
    dictionary.addEntry(TI_A, new TestEntry("first"));
    EXPECT_EQ(dictionary.lookup(std::string("same")), TI_B) << "the first match in index order";
    EXPECT_EQ(dictionary.lookup(std::string("first")), TI_A);
    EXPECT_EQ(dictionary.lookup(std::string("First")), TI_NONE);
    ASSERT_NE(dictionary.lookup(TI_A), nullptr);
    EXPECT_EQ(dictionary.lookup(TI_A)->mName, "first");
    EXPECT_EQ(dictionary.lookup(TI_NONE), nullptr);
}

TEST(DictionaryDeathTest, DuplicateIndexIsFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            TestDictionary dictionary;
            dictionary.addEntry(TI_A, new TestEntry("a"));
            dictionary.addEntry(TI_A, new TestEntry("b"));
        },
        "Dictionary entry already added \\(attempted to add duplicate entry\\)");
}
