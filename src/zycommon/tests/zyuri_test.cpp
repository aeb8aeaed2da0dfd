#include "zyuri.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(URITest, ParsesSchemeAuthorityPathAndQuery)
{
    struct Case
    {
        std::string text;
        std::string scheme, opaque, authority, path, query, host;
    };
    const std::vector<Case> cases = {
        {"ftp://u@h1:8080/a/b%20c?x=1&y", "ftp", "//u@h1:8080/a/b%20c?x=1&y", "u@h1:8080", "/a/b c", "x=1&y", "h1"},
        {"FTP://h1/a", "FTP", "//h1/a", "", "", "", ""},
        {"news:comp.lang.c++", "news", "comp.lang.c++", "", "", "", ""},
        {"ftp://h1", "ftp", "//h1", "h1", "", "", "h1"},
        {"ftp://h1?q=1", "ftp", "//h1?q=1", "h1", "", "q=1", "h1"},
        {"http://h1?q=/x", "http", "//h1?q=/x", "h1", "", "q=/x", "h1"},
        {"https://h%41:443/p?", "https", "//h%41:443/p?", "hA:443", "/p", "", "hA"},
        {"orvanta://region/R 1/2", "orvanta", "//region/R 1/2", "region", "/R 1/2", "", "region"},
        {"x-grid-location-info://g/x", "x-grid-location-info", "//g/x", "g", "/x", "", "g"},
        {"http:/h1/a", "http", "/h1/a", "", "", "", ""},
        {"about:blank?x=1", "about", "blank?x=1", "", "blank", "x=1", ""},
        {"no-colon/at/all", "", "no-colon/at/all", "", "", "", ""},
        {"", "", "", "", "", "", ""},
        {"http://a@b@c:1:2/", "http", "//a@b@c:1:2/", "a@b@c:1:2", "/", "", "b@c"},
    };
    for (const Case& c : cases)
    {
        const ZyURI uri(c.text);
        EXPECT_EQ(uri.scheme(), c.scheme) << c.text;
        EXPECT_EQ(uri.escapedOpaque(), c.opaque) << c.text;
        EXPECT_EQ(uri.authority(), c.authority) << c.text;
        EXPECT_EQ(uri.path(), c.path) << c.text;
        EXPECT_EQ(uri.query(), c.query) << c.text;
        EXPECT_EQ(uri.hostName(), c.host) << c.text;
        EXPECT_EQ(uri.asString(), c.text);
    }
    EXPECT_EQ(ZyURI("ftp://u@h1/a/b%20c").escapedPath(), "/a/b%20c");
    EXPECT_TRUE(ZyURI("http://a") != ZyURI("http://b"));
    EXPECT_FALSE(ZyURI("http://a") != ZyURI("http://a"));
}

TEST(URITest, EscapeKeepsOnlyTheAllowedBytes)
{
    EXPECT_EQ(ZyURI::escape("a b/c~"), "a%20b%2Fc~");
    EXPECT_EQ(ZyURI::escape("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(ZyURI::escape(std::string("\0x", 2)), "%00x");
    EXPECT_EQ(ZyURI::encodeCharacter(' '), "%20");
    EXPECT_EQ(ZyURI::encodeCharacter(0xE9), "%E9");

    // The sorted, sorted-copy and linear paths agree.
    struct Case
    {
        std::string text, allowed, expected;
    };
    const std::vector<Case> cases = {
        {"a b/c", "/ab", "a%20b/%63"},
        {"a b/c and a much longer text", "/ab", "a%20b/%63%20a%6E%64%20a%20%6D%75%63%68%20%6C%6F%6E%67%65%72%20%74%65%78%74"},
        {"abc", "", "%61%62%63"},
        {"\xE9t\xE9", "\xE9t", "\xE9t\xE9"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ZyURI::escape(c.text, c.allowed, false), c.expected) << c.text;
        std::string sorted = c.allowed;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(ZyURI::escape(c.text, sorted, true), c.expected) << c.text;
    }
}

TEST(URITest, NamedCharacterSets)
{
    const std::string marks = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    EXPECT_EQ(ZyURI::escapeUriPath(marks), "%20!%22#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    EXPECT_EQ(ZyURI::escapePathComponent(marks), "%20!%22%23$%25&'()*+,-.%2F:;%3C=%3E%3F@%5B%5C%5D%5E_%60%7B%7C%7D~");
    EXPECT_EQ(ZyURI::escapeQueryVariable(marks), "%20!%22%23$%25%26'()*+,-.%2F:%3B%3C%3D%3E%3F@%5B%5C%5D%5E_%60%7B%7C%7D~");
    EXPECT_EQ(ZyURI::escapeQueryValue(marks), "%20!%22%23$%25%26'()*+,-.%2F:%3B%3C=%3E%3F@%5B%5C%5D%5E_%60%7B%7C%7D~");
}

TEST(URITest, UnescapeDecodesAndToleratesBadEscapes)
{
    struct Case
    {
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {"%41%4a%4", "AJ"},
        {"100%", "100"},
        {"%zz", "%zz"},
        {"%4z", std::string("\x40z")},
        {"a+b", "a+b"},
        {"%e9%C3", "\xE9\xC3"},
        {"%00", std::string(1, '\0')},
        {"%", ""},
        {"%%41", "%%41"},
        {"plain", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZyURI::unescape(c.text), c.expected) << c.text;
}

TEST(URITest, EscapePathAndDataKeepsTheStructure)
{
    struct Case
    {
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {"data:text/plain;base64,SGk= x", "data:text/plain;base64,SGk= x"},
        {"data:text/plain,a b", "data:text/plain,a%20b"},
        {"data:text/plain,a%20b/c", "data:text/plain,a%20b%2Fc"},
        {"data:no comma", "data:no%20comma"},
        {"ftp://h1/a b?x=1 2#frag", "ftp://h1/a%20b?x=1%202#frag"},
        {"http://h/p;a b#f g", "http://h/p;a%20b#f%20g"},
        {"http://h/a b?q=\"x\"|y", "http://h/a%20b?q=%22x%22%7Cy"},
        {"http://h/a%20b c", "http://h/a%20b%20c"},
        {"http://h/\xC3\xA9", "http://h/%C3%A9"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZyURI::escapePathAndData(c.text), c.expected) << c.text;
}
