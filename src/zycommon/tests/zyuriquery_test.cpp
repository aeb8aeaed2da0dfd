#include "zyerror.h"
#include "zysd.h"
#include "zyuri.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class URIQueryTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        ZyError::setDefaultLevel(ZyError::LEVEL_INFO);
    }
};

ZySD array(std::initializer_list<ZySD> items)
{
    ZySD result = ZySD::emptyArray();
    for (const ZySD& item : items)
        result.append(item);
    return result;
}
} // namespace

TEST_F(URIQueryTest, PathArrayAndQueryMapOfAParsedURI)
{
    const ZyURI uri("ftp://u@h1:8080/a/b%20c?x=1&y");
    const ZySD path = uri.pathArray();
    ASSERT_TRUE(path.isArray());
    ASSERT_EQ(path.size(), 2);
    EXPECT_EQ(path[0].asString(), "a");
    EXPECT_EQ(path[1].asString(), "b%20c");
    const ZySD query = uri.queryMap();
    ASSERT_TRUE(query.isMap());
    EXPECT_EQ(query.size(), 2);
    EXPECT_TRUE(query["x"].isString());
    EXPECT_EQ(query["x"].asString(), "1");
    EXPECT_TRUE(query["y"].isBoolean());
    EXPECT_TRUE(query["y"].asBoolean());

    for (const char* text : {"http://h", "http://h/", "http://h///", "news:x/y"})
        EXPECT_TRUE(ZyURI(text).pathArray().isUndefined()) << text;
    EXPECT_EQ(ZyURI("http://h//a//b/").pathArray().size(), 2);
}

TEST_F(URIQueryTest, QueryMapReadsPairs)
{
    struct Case
    {
        std::string query;
        std::string expected; // members as k=v separated by ";" (booleans as k!), or "[]"
    };
    const std::vector<Case> cases = {
        {"", "[]"},
        {"&&", "[]"},
        {"a=1&a=2", "a=2;"},
        {"a%20b=c%3Dd&f", "a b=c=d;f!;"},
        {"k==v", "k==v;"},
        {"=v", "=v;"},
        {"a+b=1", "a+b=1;"},
    };
    for (const Case& c : cases)
    {
        const ZySD map = ZyURI::queryMap(c.query);
        std::string got;
        if (map.isArray() && map.size() == 0)
            got = "[]";
        for (auto it = map.beginMap(); map.isMap() && it != map.endMap(); ++it)
            got += it->first + (it->second.isBoolean() ? "!" : "=" + it->second.asString()) + ";";
        EXPECT_EQ(got, c.expected) << c.query;
    }
}

TEST_F(URIQueryTest, QueryMapLogsAtDebug)
{
    ZyError::setDefaultLevel(ZyError::LEVEL_DEBUG);
    (void)ZyURI::queryMap("a%20b=1&f");
    ASSERT_EQ(lines().size(), 3u);
    EXPECT_NE(lines()[0].find("ZyURI::queryMap query params: a%20b=1&f"), std::string::npos);
    EXPECT_NE(lines()[1].find("inserting key a b value 1"), std::string::npos);
    EXPECT_NE(lines()[2].find("inserting key f value true"), std::string::npos);
}

TEST_F(URIQueryTest, MapToQueryString)
{
    ZySD map;
    map["b"] = 2;
    map["a"] = "x y";
    map["c"] = ZySD();
    map["d"] = false;
    EXPECT_EQ(ZyURI::mapToQueryString(map), "?a=x%20y&b=2&c&d=");

    ZySD marks;
    marks["k&=?"] = "v&=?/";
    EXPECT_EQ(ZyURI::mapToQueryString(marks), "?k%26%3D%3F=v%26=%3F%2F");

    EXPECT_EQ(ZyURI::mapToQueryString(ZySD::emptyMap()), "");
    EXPECT_EQ(ZyURI::mapToQueryString(array({ZySD("a")})), "");
    EXPECT_EQ(ZyURI::mapToQueryString(ZySD("a=b")), "");

    // Written and read back, a map of strings survives.
    ZySD strings;
    strings["name"] = "J\xC3\xB6rg & co";
    strings["path"] = "/a/b?c";
    const std::string text = ZyURI::mapToQueryString(strings);
    const ZySD back = ZyURI::queryMap(text.substr(1));
    EXPECT_EQ(back["name"].asString(), strings["name"].asString());
    EXPECT_EQ(back["path"].asString(), strings["path"].asString());
}

TEST_F(URIQueryTest, BuildHTTP)
{
    struct Case
    {
        std::string prefix;
        ZySD path;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"h1:12043", array({ZySD("cap"), ZySD("a b")}), "http://h1:12043/cap/a%20b"},
        {"h1:12043", ZySD("/x//y/"), "http://h1:12043/x/y/"},
        {"h1:12043", ZySD("x/y"), "http://h1:12043/x/y"},
        {"h1:12043", ZySD("/"), "http://h1:12043/"},
        {"h1:12043", ZySD(), "http://h1:12043"},
        {"h1:12043", array({ZySD("a/b"), ZySD(7)}), "http://h1:12043/a%2Fb/7"},
        {"h 1", ZySD(), "http://h%201"},
        {"https://h2/base?old=1", ZySD("more"), "https://h2/base/more"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZyURI::buildHTTP(c.prefix, c.path).asString(), c.expected) << c.prefix;
    EXPECT_TRUE(lines().empty());

    EXPECT_EQ(ZyURI::buildHTTP("h1:12043", ZySD(3)).asString(), "http://h1:12043");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("WARNING"), std::string::npos);
    EXPECT_NE(lines()[0].find("Valid path arguments to buildHTTP are array, string, or undef, you passed type2"),
              std::string::npos)
        << lines()[0];

    clearLog();
    ZyError::setDefaultLevel(ZyError::LEVEL_DEBUG);
    (void)ZyURI::buildHTTP("h1", array({ZySD("a b"), ZySD(7)}));
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_NE(lines()[0].find("PATH: inserting a b"), std::string::npos) << lines()[0];
    EXPECT_NE(lines()[1].find("PATH: inserting 7"), std::string::npos) << lines()[1];

    const ZyURI built = ZyURI::buildHTTP("https://h2/base?old=1", ZySD("more"));
    EXPECT_EQ(built.escapedQuery(), "old=1") << "the prefix's query stays in its field";
    EXPECT_EQ(built.hostName(), "h2");
}

TEST_F(URIQueryTest, BuildHTTPWithQuery)
{
    ZySD query;
    query["q"] = "1";
    const ZyURI uri = ZyURI::buildHTTP("h1", array({ZySD("cap")}), query);
    EXPECT_EQ(uri.asString(), "http://h1/cap?q=1");
    EXPECT_EQ(uri.escapedQuery(), "q=1");
    EXPECT_EQ(uri.queryMap()["q"].asString(), "1");

    for (const ZySD& none : {ZySD(), ZySD::emptyMap(), ZySD("q=1")})
    {
        const ZyURI plain = ZyURI::buildHTTP("h1", ZySD("cap"), none);
        EXPECT_EQ(plain.asString(), "http://h1/cap");
        EXPECT_EQ(plain.escapedQuery(), "");
    }
}
