// Tests of the ZySD value: types, conversions, maps, arrays and copy on write.
#include "zysd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
ZySD::Binary bytes(std::initializer_list<std::uint8_t> list)
{
    return ZySD::Binary(list);
}

const ZyUUID kId("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");

TEST(ZySDTest, ConstructorsMakeTheirTypes)
{
    const ZyDate date(1709294400.0);
    const ZyURI uri("http://h1/a");
    struct Case
    {
        ZySD value;
        ZySD::Type type;
        const char* name;
    } cases[] = {
        {ZySD(), ZySD::TypeUndefined, "Undefined"},
        {ZySD(true), ZySD::TypeBoolean, "Boolean"},
        {ZySD(7), ZySD::TypeInteger, "Integer"},
        {ZySD(std::size_t(7)), ZySD::TypeInteger, "Integer"},
        {ZySD(2.5), ZySD::TypeReal, "Real"},
        {ZySD(2.5f), ZySD::TypeReal, "Real"},
        {ZySD("text"), ZySD::TypeString, "String"},
        {ZySD(static_cast<const char*>(nullptr)), ZySD::TypeString, "String"},
        {ZySD(std::string("text")), ZySD::TypeString, "String"},
        {ZySD(kId), ZySD::TypeUUID, "UUID"},
        {ZySD(date), ZySD::TypeDate, "Date"},
        {ZySD(uri), ZySD::TypeURI, "URI"},
        {ZySD(bytes({1, 2})), ZySD::TypeBinary, "Binary"},
        {ZySD::emptyMap(), ZySD::TypeMap, "Map"},
        {ZySD::emptyArray(), ZySD::TypeArray, "Array"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.type(), c.type);
        EXPECT_EQ(ZySD::typeString(c.value.type()), c.name);
    }
    EXPECT_EQ(ZySD::typeString(static_cast<ZySD::Type>(11)), "** invalid type value 11");
    EXPECT_EQ(ZySD(static_cast<const char*>(nullptr)).size(), 0);
}

TEST(ZySDTest, ScalarConversionsFollowTheTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* label;
        ZySD value;
        bool asBoolean;
        ZySD::Integer asInteger;
        double asReal;
        std::string asString;
    } cases[] = {
        {"undefined", ZySD(), false, 0, 0.0, ""},
        {"true", ZySD(true), true, 1, 1.0, "true"},
        {"false", ZySD(false), false, 0, 0.0, ""},
        {"int 0", ZySD(0), false, 0, 0.0, "0"},
        {"int -12", ZySD(-12), true, -12, -12.0, "-12"},
        {"real 1.0", ZySD(1.0), true, 1, 1.0, "1"},
        {"real 0.1", ZySD(0.1), true, 0, 0.1, "0.1"},
        {"real 1234567.0", ZySD(1234567.0), true, 1234567, 1234567.0, "1.23457e+06"},
        {"real 2.9", ZySD(2.9), true, 2, 2.9, "2.9"},
        {"real -2.9", ZySD(-2.9), true, -2, -2.9, "-2.9"},
        {"real 0.0", ZySD(0.0), false, 0, 0.0, "0"},
        // Reals outside the 32-bit range give the lowest integer (no undefined cast).
        {"real 1e10", ZySD(1e10), true, INT_MIN, 1e10, "1e+10"},
        {"real -1e10", ZySD(-1e10), true, INT_MIN, -1e10, "-1e+10"},
        {"real inf", ZySD(inf), true, INT_MIN, inf, "inf"},
        {"real 2147483647", ZySD(2147483647.0), true, INT_MAX, 2147483647.0, "2.14748e+09"},
        {"real 2147483648", ZySD(2147483648.0), true, INT_MIN, 2147483648.0, "2.14748e+09"},
        {"real -2147483648.5", ZySD(-2147483648.5), true, INT_MIN, -2147483648.5, "-2.14748e+09"},
        {"real -2147483647.9", ZySD(-2147483647.9), true, -2147483647, -2147483647.9, "-2.14748e+09"},
        {"string empty", ZySD(""), false, 0, 0.0, ""},
        {"string false", ZySD("false"), true, 0, 0.0, "false"},
        {"string 0", ZySD("0"), true, 0, 0.0, "0"},
        {"string 1e3", ZySD("1e3"), true, 1000, 1000.0, "1e3"},
        {"string 1.5x", ZySD("1.5x"), true, 0, 0.0, "1.5x"},
        {"string leading blank", ZySD(" 7"), true, 7, 7.0, " 7"},
        {"string trailing blank", ZySD("7 "), true, 0, 0.0, "7 "},
        {"string 42.9", ZySD("42.9"), true, 42, 42.9, "42.9"},
        {"string -42.9", ZySD("-42.9"), true, -42, -42.9, "-42.9"},
        {"string 1e10", ZySD("1e10"), true, INT_MIN, 1e10, "1e10"},
        {"string word", ZySD("abc"), true, 0, 0.0, "abc"},
        {"uuid", ZySD(kId), false, 0, 0.0, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
        {"date", ZySD(ZyDate(1709294400.25)), false, 1709294400, 1709294400.25,
         "2024-03-01T12:00:00.25Z"},
        {"date far", ZySD(ZyDate(1e12)), false, INT_MIN, 1e12, ZyDate(1e12).asString()},
        {"uri", ZySD(ZyURI("http://h1/a")), false, 0, 0.0, "http://h1/a"},
        {"binary", ZySD(bytes({1})), false, 0, 0.0, ""},
        {"empty map", ZySD::emptyMap(), false, 0, 0.0, ""},
        {"map", ZySD::emptyMap().with("k", 1), true, 0, 0.0, ""},
        {"empty array", ZySD::emptyArray(), false, 0, 0.0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.value.asBoolean(), c.asBoolean);
        EXPECT_EQ(c.value.asInteger(), c.asInteger);
        EXPECT_EQ(c.value.asReal(), c.asReal);
        EXPECT_EQ(c.value.asString(), c.asString);
    }

    const ZySD notANumber(nan);
    EXPECT_FALSE(notANumber.asBoolean());
    EXPECT_EQ(notANumber.asInteger(), 0);
}

TEST(ZySDTest, IdentifierDateAndUriConversions)
{
    const ZyDate date(1709294400.0);
    const ZyURI uri("http://h1/a?b");
    // A string converts to each of the three; nothing else but the type itself does.
    EXPECT_EQ(ZySD(kId.asString()).asUUID(), kId);
    EXPECT_EQ(ZySD("not a uuid").asUUID(), ZyUUID::null);
    EXPECT_EQ(ZySD("2024-03-01T12:00:00Z").asDate().secondsSinceEpoch(), 1709294400.0);
    EXPECT_EQ(ZySD("not a date").asDate().secondsSinceEpoch(), 0.0);
    EXPECT_EQ(ZySD("http://h1/a?b").asURI().asString(), uri.asString());

    EXPECT_EQ(ZySD(kId).asUUID(), kId);
    EXPECT_EQ(ZySD(date).asDate().secondsSinceEpoch(), date.secondsSinceEpoch());
    EXPECT_EQ(ZySD(uri).asURI().asString(), uri.asString());

    const ZySD others[] = {ZySD(), ZySD(true), ZySD(5), ZySD(1709294400.0), ZySD(bytes({1})),
                           ZySD::emptyMap().with("a", 1), ZySD::emptyArray()};
    for (const ZySD& other : others)
    {
        SCOPED_TRACE(ZySD::typeString(other.type()));
        EXPECT_TRUE(other.asUUID().isNull());
        EXPECT_EQ(other.asDate().secondsSinceEpoch(), 0.0); // numbers never become dates
        EXPECT_EQ(other.asURI().asString(), "");
        EXPECT_TRUE(other.asStringRef().empty());
    }
    EXPECT_TRUE(ZySD(kId).asDate().secondsSinceEpoch() == 0.0);
    EXPECT_TRUE(ZySD(date).asUUID().isNull());
    EXPECT_TRUE(ZySD("abc").asBinary().empty());
    EXPECT_EQ(ZySD(bytes({1, 2, 3})).asBinary(), bytes({1, 2, 3}));
    EXPECT_EQ(ZySD("abc").asStringRef(), "abc");
    EXPECT_TRUE(ZySD(12).asStringRef().empty()); // never converts
}

TEST(ZySDTest, SizeCountsMembersElementsAndBytes)
{
    ZySD map;
    map["a"] = 1;
    map["b"] = 2;
    ZySD array;
    array.append(1);
    struct Case
    {
        const char* label;
        ZySD value;
        int size;
    } cases[] = {
        {"utf-8 word with a two-byte letter", ZySD("caf\xC3\xA9s"), 6},
        {"map", map, 2},
        {"array", array, 1},
        {"integer", ZySD(12345), 0},
        {"binary", ZySD(bytes({1, 2, 3})), 0},
        {"undefined", ZySD(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.value.size(), c.size);
    }
}

TEST(ZySDTest, CopiesAreIndependentValues)
{
    ZySD first;
    first["a"] = 1;
    ZySD second = first;
    EXPECT_EQ(second.impl(), first.impl()); // sharing, not copying
    second["b"] = 2;
    EXPECT_FALSE(first.has("b"));
    EXPECT_TRUE(second.has("b"));
    EXPECT_EQ(second["a"].asInteger(), 1);

    ZySD list;
    list.append(1);
    ZySD listCopy(list);
    listCopy.append(2);
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(listCopy.size(), 2);

    ZySD number(5);
    ZySD numberCopy = number;
    numberCopy = 6;
    EXPECT_EQ(number.asInteger(), 5);
    EXPECT_EQ(numberCopy.asInteger(), 6);

    // A chain of writable look-ups copies every shared level it passes through.
    ZySD nested;
    nested["x"]["y"]["z"] = 1;
    ZySD nestedCopy = nested;
    nestedCopy["x"]["y"]["z"] = 2;
    EXPECT_EQ(nested["x"]["y"]["z"].asInteger(), 1);
    EXPECT_EQ(nestedCopy["x"]["y"]["z"].asInteger(), 2);

    // Reads through a constant value never copy.
    const ZySD& reader = nested;
    const ZySD::Impl* before = nested.impl();
    EXPECT_EQ(reader["x"]["y"]["z"].asInteger(), 1);
    EXPECT_EQ(nested.impl(), before);
}

TEST(ZySDTest, UnsharedScalarsAreOverwrittenInPlace)
{
    ZySD value(1);
    const ZySD::Impl* impl = value.impl();
    const auto allocations = ZySD::Impl::sAllocationCount;
    value = 2;
    EXPECT_EQ(value.impl(), impl);
    EXPECT_EQ(ZySD::Impl::sAllocationCount, allocations);
    value = std::string("now text"); // another type needs a new implementation
    EXPECT_NE(ZySD::Impl::sAllocationCount, allocations);
    EXPECT_EQ(value.asString(), "now text");
}

TEST(ZySDTest, ImplementationsAreReleasedWithTheirLastValue)
{
    (void)ZySD().type(); // the shared undefined implementation lives for the whole process
    const auto outstanding = ZySD::Impl::sOutstandingCount;
    const auto netObjects = zysd::sZySDNetObjects;
    {
        ZySD tree;
        tree["a"][2]["b"] = "x";
        ZySD copy = tree;
        copy["a"][0] = 1;
        ZySD moved(std::move(copy));
        EXPECT_TRUE(copy.isUndefined());
        EXPECT_GT(ZySD::Impl::sOutstandingCount, outstanding);
        moved.clear();
        EXPECT_TRUE(moved.isUndefined());
    }
    EXPECT_EQ(ZySD::Impl::sOutstandingCount, outstanding);
    EXPECT_EQ(zysd::sZySDNetObjects, netObjects);
}

// Implementation blocks are cached per thread: a value built on a thread that has ended must
// stay intact and be freed on another, and reused blocks must not carry old contents.
TEST(ZySDTest, ValuesOutliveTheThreadThatBuiltThem)
{
    (void)ZySD().type();
    const auto outstanding = ZySD::Impl::sOutstandingCount;
    auto build = [](int seed)
    {
        ZySD doc;
        for (int i = 0; i < 2000; ++i)
        {
            ZySD& item = doc["k" + std::to_string(i)];
            item["n"] = seed + i;
            item["r"] = (seed + i) / 4.0;
            item["s"] = "text " + std::to_string(seed + i);
            item["b"] = ((seed + i) & 1) != 0;
            item["a"].append(kId);
        }
        return doc;
    };
    auto check = [](const ZySD& doc, int seed)
    {
        ASSERT_EQ(doc.size(), 2000);
        for (int i = 0; i < 2000; i += 97)
        {
            const ZySD& item = doc["k" + std::to_string(i)];
            EXPECT_EQ(item["n"].asInteger(), seed + i);
            EXPECT_EQ(item["r"].asReal(), (seed + i) / 4.0);
            EXPECT_EQ(item["s"].asString(), "text " + std::to_string(seed + i));
            EXPECT_EQ(item["b"].asBoolean(), ((seed + i) & 1) != 0);
            EXPECT_EQ(item["a"][0].asUUID(), kId);
        }
    };
    {
        ZySD fromThread;
        std::thread worker([&] { fromThread = build(7); });
        worker.join();
        check(fromThread, 7);
        ZySD local = build(100); // reuses nothing yet: the worker's cache went with it
        fromThread.clear();      // its blocks now land in this thread's cache
        ZySD reused = build(5000);
        check(local, 100);
        check(reused, 5000);
    }
    EXPECT_EQ(ZySD::Impl::sOutstandingCount, outstanding);
}

// Readers fill containers through their member storage: it must belong to the value alone, so
// a copy that shared the container keeps its content, and any other type becomes empty.
TEST(ZySDTest, MemberStorageForReadersIsUnshared)
{
    struct Case
    {
        const char* what;
        ZySD value;
    };
    ZySD map;
    map["a"] = 1;
    ZySD array;
    array.append(1);
    const Case cases[] = {
        {"shared map", map}, {"shared array", array}, {"integer", ZySD(4)}, {"undefined", ZySD()},
    };
    for (const Case& c : cases)
    {
        ZySD copy = c.value;
        ZySD::map_t& members = zysd::mapMembers(copy);
        members.emplace("b", 2);
        EXPECT_TRUE(copy.isMap()) << c.what;
        EXPECT_EQ(copy.size(), c.value.isMap() ? 2 : 1) << c.what;
        EXPECT_FALSE(c.value.has("b")) << c.what;

        ZySD other = c.value;
        zysd::arrayElements(other).emplace_back("x");
        EXPECT_TRUE(other.isArray()) << c.what;
        EXPECT_EQ(other.size(), c.value.isArray() ? 2 : 1) << c.what;
        EXPECT_EQ(other[other.size() - 1].asString(), "x") << c.what;
        EXPECT_EQ(c.value.size(), c.value.isUndefined() || c.value.isInteger() ? 0 : 1) << c.what;
    }
    // Unshared storage is used as it is: no copy, the same implementation.
    ZySD alone;
    alone["a"] = 1;
    const ZySD::Impl* before = alone.impl();
    zysd::mapMembers(alone).emplace("c", 3);
    EXPECT_EQ(alone.impl(), before);
    EXPECT_EQ(alone.size(), 2);
}

TEST(ZySDTest, StoringAValueInsideItselfCopiesIt)
{
    ZySD list = ZySD::emptyArray();
    list.append(list);
    list.append(list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].size(), 0);
    EXPECT_EQ(list[1].size(), 1);

    ZySD map;
    map["a"] = 1;
    map.insert("self", map);
    EXPECT_EQ(map["self"].size(), 1);
    EXPECT_FALSE(map["self"].has("self"));

    ZySD element;
    element.append("x");
    element.set(5, element[0]); // the source element lives in the array being padded
    EXPECT_EQ(element[5].asString(), "x");
}

TEST(ZySDTest, MapOperations)
{
    ZySD map;
    map["k"] = 1;
    map.insert("k", 2);
    EXPECT_EQ(map["k"].asInteger(), 1) << "insert keeps an existing member";
    map.with("k", 2).with("m", 3);
    EXPECT_EQ(map["k"].asInteger(), 1) << "with keeps an existing member";
    EXPECT_EQ(map["m"].asInteger(), 3);
    map["k"] = 2;
    EXPECT_EQ(map["k"].asInteger(), 2);

    map["n"] = 5;
    map["n"]["y"] = 1; // an integer member becomes a map holding y
    EXPECT_TRUE(map["n"].isMap());
    EXPECT_EQ(map["n"]["y"].asInteger(), 1);
    EXPECT_EQ(map["n"].size(), 1);

    EXPECT_TRUE(map.get("missing").isUndefined());
    EXPECT_EQ(map.get("m").asInteger(), 3);
    const ZySD& constMap = map;
    EXPECT_TRUE(constMap["missing"].isUndefined());
    EXPECT_FALSE(map.has("missing"));
    map.erase("m");
    EXPECT_FALSE(map.has("m"));
    map.erase("never there");
    EXPECT_EQ(map.size(), 2);

    EXPECT_EQ(&map[static_cast<const char*>(nullptr)], &map);

    // Writable map operations turn other values into empty maps.
    ZySD scalar(3);
    scalar.insert("a", 1);
    EXPECT_TRUE(scalar.isMap());
    EXPECT_EQ(scalar.size(), 1);
    ZySD list;
    list.append(1);
    list.erase("a");
    EXPECT_TRUE(list.isMap());
    EXPECT_EQ(list.size(), 0);

    // Read-only look-ups on non-maps give undefined and change nothing.
    const ZySD number(4);
    EXPECT_FALSE(number.has("a"));
    EXPECT_TRUE(number["a"].isUndefined());
    EXPECT_EQ(number.beginMap(), number.endMap());
    EXPECT_TRUE(number.isInteger());
}

TEST(ZySDTest, MapKeysAreOrderedByUnsignedBytes)
{
    ZySD map;
    for (const char* key : {"b", "\xC3\xA9", "ab", "a", "B", ""})
        map[key] = key;
    std::vector<std::string> keys;
    for (auto it = std::as_const(map).beginMap(); it != std::as_const(map).endMap(); ++it)
        keys.push_back(it->first);
    EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "ab", "b", "\xC3\xA9"}));
    const ZySD keyList = map.getKeys();
    ASSERT_EQ(keyList.size(), 6);
    EXPECT_EQ(keyList[1].asString(), "B");
    EXPECT_TRUE(ZySD(1).getKeys().isArray());
    EXPECT_EQ(ZySD(1).getKeys().size(), 0);

    // Writable iteration sees and changes the members in key order.
    for (auto it = map.beginMap(); it != map.endMap(); ++it)
        it->second = static_cast<int>(it->first.size());
    EXPECT_EQ(map["ab"].asInteger(), 2);
}

// Keys are compared a word at a time: the order must still be that of unsigned bytes, a prefix
// first, wherever the first difference falls (in a whole word, in the overlapping last word, in
// the short forms) and whatever the bytes are (0x80 and above, NUL).
TEST(ZySDTest, KeyOrderIsUnsignedByteOrderAtEveryLength)
{
    auto reference = [](std::string_view a, std::string_view b)
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y)
                                            { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    };
    const zysd::KeyLess less;
    const char differing[] = {'\x00', '\x01', 'A', 'a', '\x7F', '\x80', '\xC3', '\xFF'};
    std::vector<std::string> keys;
    for (std::size_t length = 0; length <= 19; ++length)
    {
        const std::string base(length, 'k');
        keys.push_back(base);
        for (std::size_t at = 0; at < length; ++at)
            for (char c : differing)
            {
                std::string key = base;
                key[at] = c;
                keys.push_back(key);
            }
    }
    for (const std::string& a : keys)
        for (const std::string& b : keys)
            ASSERT_EQ(less(a, b), reference(a, b)) << testing::PrintToString(a) << " vs " << testing::PrintToString(b);

    // The map keeps that order, and look-ups by views find long keys that differ late.
    ZySD map;
    for (const std::string& key : keys)
        map[key] = static_cast<int>(key.size());
    std::vector<std::string> sorted(keys);
    std::sort(sorted.begin(), sorted.end(), reference);
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::string> seen;
    for (auto it = std::as_const(map).beginMap(); it != std::as_const(map).endMap(); ++it)
        seen.push_back(it->first);
    EXPECT_EQ(seen, sorted);
    const std::string longKey = std::string(17, 'k') + "\x80" + "k";
    EXPECT_TRUE(map.has(std::string_view(longKey)));
    EXPECT_FALSE(map.has(longKey.substr(0, 17) + "\x81"));
    EXPECT_EQ(map[std::string_view(longKey)].asInteger(), 19);
}

TEST(ZySDTest, ArrayOperations)
{
    ZySD padded = ZySD::emptyArray();
    padded[5] = "last";
    ASSERT_EQ(padded.size(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(padded[i].isUndefined());

    const ZySD empty = ZySD::emptyArray();
    EXPECT_TRUE(empty[5].isUndefined());
    EXPECT_EQ(empty.size(), 0);

    struct InsertCase
    {
        const char* label;
        std::vector<int> before;
        int index;
        std::vector<int> after; // -1 stands for undefined
    } inserts[] = {
        {"at 0 of empty", {}, 0, {9}},
        {"at 3 of empty", {}, 3, {-1, -1, -1, 9}},
        {"between two", {1, 2}, 1, {1, 9, 2}},
        {"at the end", {1, 2}, 2, {1, 2, 9}},
        {"negative", {1, 2}, -1, {1, 2}},
    };
    for (const InsertCase& c : inserts)
    {
        SCOPED_TRACE(c.label);
        ZySD list = ZySD::emptyArray();
        for (int v : c.before)
            list.append(v);
        list.insert(c.index, 9);
        ASSERT_EQ(list.size(), static_cast<int>(c.after.size()));
        for (std::size_t i = 0; i < c.after.size(); ++i)
        {
            if (c.after[i] < 0)
                EXPECT_TRUE(list[i].isUndefined());
            else
                EXPECT_EQ(list[i].asInteger(), c.after[i]);
        }
    }

    ZySD list;
    list.set(2, "c");
    EXPECT_EQ(list.size(), 3);
    list.set(0, "a");
    list.set(-1, "never");
    EXPECT_EQ(list.get(0).asString(), "a");
    EXPECT_TRUE(list.get(-1).isUndefined());
    EXPECT_TRUE(list.get(3).isUndefined());
    list.erase(1);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].asString(), "c");
    list.erase(2);
    list.erase(-1);
    EXPECT_EQ(list.size(), 2);
    ZySD& added = list.append("d");
    added = "e";
    EXPECT_EQ(list[2].asString(), "e");

    // An index beyond 2^31 is element 0 when writing and undefined when reading.
    list[std::size_t(1) << 40] = "zero";
    EXPECT_EQ(list[0].asString(), "zero");
    EXPECT_EQ(list.size(), 3);
    EXPECT_TRUE(std::as_const(list)[std::size_t(1) << 31].isUndefined());

    std::string reversed;
    for (auto it = list.rbeginArray(); it != list.rendArray(); ++it)
        reversed += it->asString();
    EXPECT_EQ(reversed, "eczero");

    // set or erase with -1 still turns a map into an empty array.
    for (bool useSet : {true, false})
    {
        ZySD map;
        map["a"] = 1;
        if (useSet)
            map.set(-1, 1);
        else
            map.erase(-1);
        EXPECT_TRUE(map.isArray());
        EXPECT_EQ(map.size(), 0);
    }

    const ZySD text("abc");
    EXPECT_EQ(text.beginArray(), text.endArray());
    EXPECT_TRUE(text[0].isUndefined());
}

TEST(ZySDTest, XmlRpcText)
{
    ZySD map;
    map["b<"] = 1;
    map["a"] = "x&y";
    ZySD array;
    array.append(true);
    array.append(ZySD());
    struct Case
    {
        const char* label;
        ZySD value;
        std::string text;
    } cases[] = {
        {"undefined", ZySD(), "<value><nil/></value>"},
        {"empty map", ZySD::emptyMap(), "<value><struct></struct></value>"},
        {"empty array", ZySD::emptyArray(), "<value><array><data></data></array></value>"},
        {"real", ZySD(1.5), "<value><double>1.500000</double></value>"},
        {"large real", ZySD(1e20), "<value><double>100000000000000000000.000000</double></value>"},
        {"false", ZySD(false), "<value><boolean>0</boolean></value>"},
        {"integer", ZySD(-3), "<value><int>-3</int></value>"},
        {"string", ZySD("a<b&c"), "<value><string>a&lt;b&amp;c</string></value>"},
        {"uuid", ZySD(kId), "<value><string>0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0</string></value>"},
        {"date", ZySD(ZyDate(1709294400.75)),
         "<value><dateTime.iso8601>2024-03-01T12:00:00</dateTime.iso8601></value>"},
        {"uri", ZySD(ZyURI("http://h/?a=1&b=2")), "<value><string>http://h/?a=1&amp;b=2</string></value>"},
        {"binary", ZySD(bytes({'H', 'i'})), "<value><base64>SGk=</base64></value>"},
        {"map", map,
         "<value><struct><member><name>a</name><value><string>x&amp;y</string></value></member>"
         "<member><name>b&lt;</name><value><int>1</int></value></member></struct></value>"},
        {"array", array,
         "<value><array><data><value><boolean>1</boolean></value><value><nil/></value></data></array></value>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.value.asXMLRPCValue(), c.text);
    }
}

TEST(ZySDTest, StatisticsCountImplementationsByType)
{
    ZySD tree;
    tree["n"] = 1;
    tree["m"] = 2;
    tree["list"].append(ZySD());
    tree["list"].append("s");
    ZySD shared = tree["list"];
    int typeCounts[11] = {};
    int sharedCounts[11] = {};
    tree.calcStats(typeCounts, sharedCounts);
    EXPECT_EQ(typeCounts[ZySD::TypeMap], 1);
    EXPECT_EQ(typeCounts[ZySD::TypeInteger], 2);
    EXPECT_EQ(typeCounts[ZySD::TypeArray], 1);
    EXPECT_EQ(typeCounts[ZySD::TypeUndefined], 1);
    EXPECT_EQ(typeCounts[ZySD::TypeString], 1);
    EXPECT_EQ(sharedCounts[ZySD::TypeArray], 1);
    EXPECT_EQ(sharedCounts[ZySD::TypeMap], 0);

    testing::internal::CaptureStdout();
    tree.dumpStats();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Map size: 3\nZySD Net Objects: ", 0), 0u) << out;
    EXPECT_NE(out.find("\nInteger type 2 objects, 0 shared\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nArray type 1 objects, 1 shared\n"), std::string::npos) << out;
}

} // namespace
