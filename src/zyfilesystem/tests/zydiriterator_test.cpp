// Tests of the directory iterator: glob translation, matching and invalid iterators.
#include "zydiriterator.h"

#include "zyfolderlogtest.h"

#include <algorithm>

namespace {

class DirIteratorTest : public ZyFolderLogTest
{
protected:
    std::vector<std::string> names(const std::string& mask)
    {
        ZyDirIterator it(path(), mask);
        std::vector<std::string> out;
        std::string name;
        while (it.next(name))
            out.push_back(name);
        EXPECT_EQ(name, "");
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(DirIteratorGlob, TranslatesToRegex)
{
    const struct
    {
        const char* glob;
        const char* regex;
    } cases[] = {
        {"*", "[^.].*"},
        {"*.xml", "[^.].*\\.xml"},
        {"*.{png,jpg}", "[^.].*\\.(png|jpg)"},
        {"log?.txt", "log.\\.txt"},
        {"[!a]*", "[^a].*"},
        {"\\*", "\\*"},
        {"a\\?", "a\\?"},
        {"a,b!", "a,b!"},
        {"x$(+)^|", "x\\$\\(\\+\\)\\^\\|"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        std::string regex = "stale";
        EXPECT_TRUE(ZyDirIterator::globToRegex(c.glob, regex)) << c.glob;
        EXPECT_EQ(regex, c.regex) << c.glob;
    }
}

TEST_F(DirIteratorTest, MatchesWholeNamesOnly)
{
    for (const char* name : {"a", "a.txt", ".txt", "atxt", ".hidden", "b.png", "c.jpg", "*", "sub"})
        write(name);
    const struct
    {
        const char* mask;
        std::vector<std::string> expected;
    } cases[] = {
        {"*", {"*", "a", "a.txt", "atxt", "b.png", "c.jpg", "sub"}},
        {".*", {".hidden", ".txt"}},
        {"*.txt", {"a.txt"}},
        {"a*", {"a", "a.txt", "atxt"}},
        {"*.{png,jpg}", {"b.png", "c.jpg"}},
        {"\\*", {"*"}},
        {"", {}},
        {"[!a]*", {"*", ".hidden", ".txt", "b.png", "c.jpg", "sub"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(c.mask), c.expected) << c.mask;
}

TEST_F(DirIteratorTest, ListsDirectoriesToo)
{
    std::filesystem::create_directories(mDir / "folder");
    write("file");
    EXPECT_EQ(names("*"), (std::vector<std::string>{"file", "folder"}));
}

TEST_F(DirIteratorTest, InvalidIteratorsRefuseToWalk)
{
    write("a");
    const struct
    {
        std::string dir;
        const char* mask;
        const char* warning;
    } cases[] = {
        {path("missing"), "*", "Invalid path: \""},
        {path("a"), "*", "Invalid path: \""},
        {path(), "{a,b", "glob_to_regex: Unterminated brace expression: {a,b"},
        {path(), "a}", "glob_to_regex: Closing brace without an equivalent opening brace: a}"},
        {path(), "[a", "is not a valid regular expression"},
    };
    for (const auto& c : cases)
    {
        clearLog();
        ZyDirIterator it(c.dir, c.mask);
        EXPECT_TRUE(logged(c.warning)) << c.mask;
        std::string name = "stale";
        EXPECT_FALSE(it.next(name)) << c.mask;
        EXPECT_EQ(name, "");
        EXPECT_TRUE(logged("The iterator is not correctly initialized.")) << c.mask;
    }
}

} // namespace
