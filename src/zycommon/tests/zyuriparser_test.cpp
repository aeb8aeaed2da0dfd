#include "zyuriparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(UriParserTest, NormalisesAndSplits)
{
    struct Case
    {
        std::string text;
        bool ok;
        std::string normalized, scheme, host, port, path, query, fragment, origin;
    };
    const std::vector<Case> cases = {
        {"HTTP://H1/A?b#c", true, "http://h1/A?b#c", "http", "h1", "", "/A", "b", "c", "http://h1"},
        {"H1/a", true, "h1/a", "", "h1", "", "/a", "", "", "h1"},
        {"https://Example.COM:8443/p%20q?x=a+b#f%41", true, "https://example.com:8443/p%20q?x=a+b#f%41", "https",
         "example.com", "8443", "/p q", "x=a+b", "fA", "https://example.com"},
        {"ftp://h%41st/", true, "ftp://hast/", "ftp", "hast", "", "/", "", "", "ftp://hast"},
        {"http://bad host/", false, "http://bad host/", "", "", "", "", "", "", ""},
        {"bad host/x", false, "bad host/x", "", "", "", "", "", "", ""},
        {"x", true, "x", "", "x", "", "", "", "", "x"},
    };
    for (const Case& c : cases)
    {
        ZyUriParser parser(c.text);
        EXPECT_EQ(parser.normalize(), c.ok) << c.text;
        EXPECT_EQ(parser.normalizedUri(), c.normalized) << c.text;
        parser.extractParts();
        EXPECT_EQ(parser.scheme(), c.scheme) << c.text;
        EXPECT_EQ(parser.host(), c.host) << c.text;
        EXPECT_EQ(parser.port(), c.port) << c.text;
        EXPECT_EQ(parser.path(), c.path) << c.text;
        EXPECT_EQ(parser.query(), c.query) << c.text;
        EXPECT_EQ(parser.fragment(), c.fragment) << c.text;
        std::string origin = "stale";
        parser.glueFirst(origin, true);
        EXPECT_EQ(origin, c.origin) << c.text;
        parser.glueFirst(origin, false);
        EXPECT_EQ(origin, c.host) << c.text;
    }
}

TEST(UriParserTest, EmptyTextIsTheBareAddedScheme)
{
    ZyUriParser parser("");
    EXPECT_EQ(parser.normalizedUri(), "http://");
    EXPECT_TRUE(parser.normalize());
    EXPECT_EQ(parser.normalizedUri(), "");
}
