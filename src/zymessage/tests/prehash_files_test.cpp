// The prehash tool mode: the generated header and source list the interned names in slot order
// (internal "." names left out), stamped with the template file's version, and start with the
// dump flag writes them and ends the process with status 0.
#include "message.h"
#include "zyfile.h"
#include "zylogcapture.h"
#include "zymessagestringtable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const std::string kShippedTemplate = std::string(ZY_SOURCE_ROOT) + "data/app_settings/message_template.msg";

std::vector<std::string> readLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names after a prefix up to a terminator, from every line that has both.
std::vector<std::string> namesBetween(const std::vector<std::string>& lines, const std::string& prefix,
                                      const std::string& end)
{
    std::vector<std::string> names;
    for (const std::string& line : lines)
    {
        if (line.rfind(prefix, 0) == 0)
        {
            std::string::size_type stop = line.find(end, prefix.size());
            if (stop != std::string::npos)
            {
                names.push_back(line.substr(prefix.size(), stop - prefix.size()));
            }
        }
    }
    return names;
}

// A folder laid out so that "../../norra/zymessage" from the working folder exists; the working
// folder is restored afterwards.
class PrehashFilesTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        mRoot = fs::path(tmp ? tmp : "/tmp") / ("prehash-" + std::to_string(::getpid()));
        fs::remove_all(mRoot);
        mOutDir = mRoot / "norra" / "zymessage";
        mWorkDir = mRoot / "build" / "tool";
        fs::create_directories(mOutDir);
        fs::create_directories(mWorkDir);
        mSavedDir = fs::current_path();

        // The shipped messages under another version number, plus one of the test's own.
        std::string text = ZyFile::getContents(kShippedTemplate);
        const std::string versionLine = "version 2.0";
        std::string::size_type at = text.find(versionLine);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, versionLine.size(), "version 3.25");
        text += "\n{\n\tPrehashProbeMessage Low 250 NotTrusted Unencoded\n\t{\n\t\tPrehashProbeBlock Single\n"
                "\t\t{\tPrehashProbeValue\tU32\t}\n\t}\n}\n";
        mTemplatePath = mRoot / "message_template.msg";
        std::ofstream(mTemplatePath) << text;
    }
    void TearDown() override
    {
        fs::current_path(mSavedDir);
        end_messaging_system(false);
        fs::remove_all(mRoot);
        ZyLogTest::TearDown();
    }

    bool start(bool dump)
    {
        return start_messaging_system(mTemplatePath.string(), 0, 1, 0, 0, dump, "", nullptr, false, 5.f, 100.f);
    }

    fs::path header() const { return mOutDir / "message_prehash.h"; }
    fs::path source() const { return mOutDir / "message_prehash.cpp"; }

    fs::path mRoot, mOutDir, mWorkDir, mSavedDir, mTemplatePath;
};

TEST_F(PrehashFilesTest, FilesListTheTableInSlotOrderWithTheTemplateVersion)
{
    ASSERT_TRUE(start(false));
    ZyMessageStringTable* table = ZyMessageStringTable::getInstance();
    table->getString(".PrehashHiddenName");
    table->getString("PrehashVisibleName");
    // Old files are replaced, not appended to.
    std::ofstream(header()) << "stale header\n";
    std::ofstream(source()) << "stale source\n";

    fs::current_path(mWorkDir);
    dump_prehash_files();
    fs::current_path(mSavedDir);

    std::vector<std::string> expected;
    for (uint32_t slot = 0; slot < ZyMessageStringTable::MESSAGE_NUMBER_OF_HASH_BUCKETS; ++slot)
    {
        const char* name = table->getSlotString(slot);
        if (name && name[0] != '.')
        {
            expected.emplace_back(name);
        }
    }

    const std::vector<std::string> h = readLines(header());
    const std::vector<std::string> c = readLines(source());
    ASSERT_GT(h.size(), 16u);
    ASSERT_GT(c.size(), 15u);

    // The fixed lines around the names, line by line (the licence line only by its ending).
    const std::vector<std::pair<size_t, std::string>> headerLines = {
        {0, "/**"},
        {1, " * @file message_prehash.h"},
        {2, " * @brief header file of externs of prehashed variables plus defines."},
        {3, " *"},
        {5, ""},
        {6, "#ifndef ZY_MESSAGE_PREHASH_H"},
        {7, "#define ZY_MESSAGE_PREHASH_H"},
        {8, ""},
        {9, "/**"},
        {10, " * Generated from message template version number 3.250"},
        {11, " */"},
        {12, ""},
        {13, ""},
        {14, "extern F32 const gPrehashVersionNumber;"},
        {15, ""},
    };
    for (const auto& [index, text] : headerLines)
    {
        EXPECT_EQ(h[index], text) << "header line " << index;
    }
    const std::vector<std::pair<size_t, std::string>> sourceLines = {
        {0, "/**"},
        {1, " * @file message_prehash.cpp"},
        {2, " * @brief file of prehashed variables"},
        {3, " *"},
        {5, ""},
        {6, "/**"},
        {7, " * Generated from message template version number 3.250"},
        {8, " */"},
        {9, "#include \"quorin_common.h\""},
        {10, "#include \"message.h\""},
        {11, ""},
        {12, ""},
        {13, ""},
        {14, "F32 const gPrehashVersionNumber = 3.250f;"},
        {15, ""},
    };
    for (const auto& [index, text] : sourceLines)
    {
        EXPECT_EQ(c[index], text) << "source line " << index;
    }
    for (const std::vector<std::string>* lines : {&h, &c})
    {
        const std::string& licence = (*lines)[4];
        ASSERT_GE(licence.size(), 3u);
        EXPECT_EQ(licence.substr(licence.size() - 3), " */");
    }

    // The names: the whole table in slot order, the same in both files, nothing after them.
    EXPECT_EQ(namesBetween(h, "extern char const* const _PREHASH_", ";"), expected);
    const std::vector<std::string> sourceNames =
        namesBetween(c, "char const* const _PREHASH_", " = ZyMessageStringTable::getInstance()->getString(\"");
    EXPECT_EQ(sourceNames, expected);
    for (const char* name : {"PrehashProbeMessage", "PrehashProbeBlock", "PrehashProbeValue",
                                    "PrehashVisibleName"})
    {
        EXPECT_NE(std::find(expected.begin(), expected.end(), name), expected.end()) << name;
    }
    for (const std::string& name : expected)
    {
        EXPECT_NE(name[0], '.') << name;
    }
    EXPECT_EQ(h.size(), 16 + expected.size() + 3);
    EXPECT_EQ(h.back(), "#endif");
    EXPECT_EQ(c.size(), 16 + expected.size());
    EXPECT_EQ(c.back(), "char const* const _PREHASH_" + expected.back() +
                            " = ZyMessageStringTable::getInstance()->getString(\"" + expected.back() + "\");");
    // Every source line names the same interned text twice.
    for (size_t i = 16; i < c.size(); ++i)
    {
        const std::string& name = expected[i - 16];
        EXPECT_NE(c[i].find("getString(\"" + name + "\");"), std::string::npos) << c[i];
    }
    EXPECT_EQ(readAll(header()).find("stale"), std::string::npos);
    EXPECT_EQ(readAll(source()).find("stale"), std::string::npos);
}

TEST_F(PrehashFilesTest, MissingOutputFolderWritesNothing)
{
    ASSERT_TRUE(start(false));
    fs::remove_all(mOutDir);
    fs::current_path(mWorkDir);
    clearLog();
    dump_prehash_files();
    fs::current_path(mSavedDir);
    EXPECT_FALSE(fs::exists(mOutDir));
    EXPECT_TRUE(lines().empty());
}

TEST_F(PrehashFilesTest, StartWithTheDumpFlagWritesTheFilesAndExitsWithZero)
{
    fs::current_path(mWorkDir);
    EXPECT_EXIT(
        {
            bool started = start(true);
            // Reaching here means the tool mode did not end the process.
            std::exit(started ? 3 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    fs::current_path(mSavedDir);
    ASSERT_TRUE(fs::exists(header()));
    ASSERT_TRUE(fs::exists(source()));
    const std::string h = readAll(header());
    const std::string c = readAll(source());
    EXPECT_NE(h.find(" * Generated from message template version number 3.250\n"), std::string::npos);
    EXPECT_NE(c.find("F32 const gPrehashVersionNumber = 3.250f;\n"), std::string::npos);
    EXPECT_NE(h.find("extern char const* const _PREHASH_PrehashProbeMessage;\n"), std::string::npos);
    EXPECT_NE(c.find("_PREHASH_PrehashProbeValue = ZyMessageStringTable::getInstance()->getString(\"PrehashProbeValue\");\n"),
              std::string::npos);
}
} // namespace
