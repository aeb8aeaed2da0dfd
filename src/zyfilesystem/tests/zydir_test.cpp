// Tests of the directory layout: expansions, path helpers, account and cache directories,
// listing and deletion.
#include "dirfixture.h"

#include <sys/stat.h>

namespace {

using DirTest = DirLayoutTest;

TEST(DirNames, EZyPathToString)
{
    const struct
    {
        int value;
        const char* name;
    } cases[] = {
        {0, "ZY_PATH_NONE"},          {3, "ZY_PATH_PER_OV_ACCOUNT"}, {12, "ZY_PATH_PER_ACCOUNT_CHAT_LOGS"},
        {13, "Invalid EZyPath value 13"}, {14, "ZY_PATH_USER_SKIN"},  {18, "ZY_PATH_FONTS"},
        {19, "Invalid EZyPath value 19"}, {20, "ZY_PATH_LAST"},      {-1, "Invalid EZyPath value -1"},
        {21, "Invalid EZyPath value 21"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EZyPathToString(c.value), c.name);
}

TEST_F(DirTest, JoinsWithOneSeparator)
{
    const struct
    {
        const char* path;
        const char* name;
        const char* joined;
        bool sep;
        int skip;
    } cases[] = {
        {"a", "b", "a/b", true, 0},  {"a/", "/b", "a/b", false, 1}, {"a/", "b", "a/b", false, 0},
        {"a", "/b", "a/b", false, 0}, {"", "b", "b", false, 0},      {"a", "", "a", false, 0},
        {"", "", "", false, 0},
    };
    for (const auto& c : cases)
    {
        std::string joined = c.path;
        mDirs->append(joined, c.name);
        EXPECT_EQ(joined, c.joined) << c.path << " + " << c.name;
        const auto [sep, skip] = mDirs->needSep(c.path, c.name);
        EXPECT_EQ(sep, c.sep) << c.path << " + " << c.name;
        EXPECT_EQ(skip, c.skip) << c.path << " + " << c.name;
    }
    EXPECT_EQ(mDirs->add("a", "b", "/c", ""), "a/b/c");
}

TEST_F(DirTest, ExpandsStandardLocations)
{
    mDirs->initAppDirs("Orvanta", path("ro"));
    const std::string user = path("data/Orvanta");
    const struct
    {
        EZyPath location;
        const char* subdir1;
        const char* subdir2;
        const char* file;
        std::string expected;
    } cases[] = {
        {ZY_PATH_LOGS, "", "", "", user + "/logs/"},
        {ZY_PATH_LOGS, "", "", "a.log", user + "/logs/a.log"},
        {ZY_PATH_USER_SETTINGS, "", "", "s.xml", user + "/user_settings/s.xml"},
        {ZY_PATH_APP_SETTINGS, "a", "b", "f", path("ro") + "/app_settings/a/b/f"},
        {ZY_PATH_CHARACTER, "", "x/", "f", path("ro") + "/character/x//f"},
        {ZY_PATH_FONTS, "", "", "f", path("ro") + "/fonts/f"},
        {ZY_PATH_LOCAL_ASSETS, "", "", "f", path("ro") + "/local_assets/f"},
        {ZY_PATH_SKINS, "", "", "f", path("ro") + "/skins/f"},
        {ZY_PATH_HELP, "", "", "f", "help/f"},
        {ZY_PATH_CACHE, "", "", "f", path("cache") + "/Orvanta/f"},
        {ZY_PATH_EXECUTABLE, "", "", "f", path("install/bin") + "/f"},
        {ZY_PATH_TEMP, "", "", "f", path("run") + "/Orvanta-" + std::to_string(::getuid()) + "/f"},
        {ZY_PATH_PER_OV_ACCOUNT, "a", "b", "f", ""},
        {ZY_PATH_PER_ACCOUNT_CHAT_LOGS, "a", "b", "f", ""},
        {ZY_PATH_NONE, "", "", "x", "/x"},
        {ZY_PATH_NONE, "", "", "", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(mDirs->getExpandedFilename(c.location, c.subdir1, c.subdir2, c.file), c.expected)
            << EZyPathToString(c.location) << " " << c.file;
    }
    EXPECT_TRUE(logged("ZY_PATH_NONE, '', '', 'x': prefix is empty, possible bad filename"));
    // The middle form passes its one subdirectory as the second.
    EXPECT_EQ(mDirs->getExpandedFilename(ZY_PATH_LOGS, "sub", "f"), user + "/logs/sub/f");
}

TEST_F(DirTest, AccountDirectoriesAreOneSafeName)
{
    const struct
    {
        const char* account;
        const char* folder;
    } cases[] = {
        {"First Last", "first_last"},
        {"../../etc", "______etc"},
        {"a/b", "a_b"},
        {"..", "__"},
        {".", "_"},
        {"Jane.Doe", "jane.doe"},
    };
    for (const auto& c : cases)
    {
        mDirs->setQuorinUserDir(c.account);
        EXPECT_EQ(mDirs->getQuorinUserDir(), path("data/Orvanta/") + c.folder) << c.account;
        mDirs->setChatLogsDir(path("chats"));
        mDirs->setPerAccountChatLogsDir(c.account);
        EXPECT_EQ(mDirs->getUserName(), c.folder);
        EXPECT_EQ(mDirs->getPerAccountChatLogsDir(), path("chats/") + c.folder);
        EXPECT_EQ(mDirs->getExpandedFilename(ZY_PATH_PER_OV_ACCOUNT, "f"), path("data/Orvanta/") + c.folder + "/f");
    }
    mDirs->setPerAccountChatLogsDir("Last One");

    mDirs->setChatLogsDir("");
    EXPECT_TRUE(logged("Invalid name for ZyDir::setChatLogsDir"));
    EXPECT_EQ(mDirs->getChatLogsDir(), path("chats"));
    mDirs->setChatLogsDir(path("moved"));
    EXPECT_EQ(mDirs->getPerAccountChatLogsDir(), path("chats/last_one")); // not recomputed until asked
    mDirs->updatePerAccountChatLogsDir();
    EXPECT_EQ(mDirs->getPerAccountChatLogsDir(), path("moved/last_one"));
}

TEST_F(DirTest, EmptyAccountNamesAreFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            mDirs->setQuorinUserDir("");
        },
        "NULL name for ZyDir::setQuorinUserDir");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            mDirs->setPerAccountChatLogsDir("");
        },
        "NULL name for ZyDir::setPerAccountChatLogsDir");
}

TEST(DirNames, ScrubbedFileNames)
{
    const struct
    {
        std::string text;
        std::string scrubbed;
    } cases[] = {
        {"a:b/c?", "a_b_c_"},
        {"\\/:*?\"<>|", "_________"},
        {"plain name.txt", "plain name.txt"},
        {"..", "__"},
        {"a..b", "a__b"},
        {"...", "__."},
        {".", "_"},
        {".profile", ".profile"},
        {std::string("a\0b", 3), "a_b"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZyDir::getScrubbedFileName(c.text), c.scrubbed) << c.text;
}

TEST_F(DirTest, SplitsNames)
{
    const struct
    {
        const char* path;
        const char* base;
        const char* stripped;
        const char* dir;
        const char* extension;
    } cases[] = {
        {"a/b/c.txt", "c.txt", "c", "a/b", "txt"},
        {"/c.txt", "c.txt", "c", "", "txt"},
        {"c.txt", "c.txt", "c", "", "txt"},
        {"/tmp/.cfg", ".cfg", ".cfg", "/tmp", ""},
        {"dir.d/file", "file", "file", "dir.d", ""},
        {"x.PNG", "x.PNG", "x", "", "png"},
        {"archive.tar.GZ", "archive.tar.GZ", "archive.tar", "", "gz"},
        {"README", "README", "README", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(mDirs->getBaseFileName(c.path), c.base) << c.path;
        EXPECT_EQ(mDirs->getBaseFileName(c.path, true), c.stripped) << c.path;
        EXPECT_EQ(mDirs->getDirName(c.path), c.dir) << c.path;
        EXPECT_EQ(mDirs->getExtension(c.path), c.extension) << c.path;
    }
}

TEST_F(DirTest, CacheDirectoryMustBeWritable)
{
    const std::string fallback = path("cache/Orvanta");
    EXPECT_EQ(mDirs->getCacheDir(), fallback);
    ASSERT_TRUE(mDirs->setCacheDir(path("mycache")));
    EXPECT_EQ(mDirs->getCacheDir(), path("mycache"));
    EXPECT_EQ(mDirs->getCacheDir(true), fallback);
    EXPECT_TRUE(std::filesystem::is_directory(path("mycache")));
    EXPECT_FALSE(std::filesystem::exists(path("mycache/temp")));
    struct stat st;
    ASSERT_EQ(::stat(path("mycache").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    write("file");
    EXPECT_FALSE(mDirs->setCacheDir(path("file/sub")));
    EXPECT_EQ(mDirs->getCacheDir(), path("mycache"));
    EXPECT_TRUE(mDirs->setCacheDir(""));
    EXPECT_EQ(mDirs->getCacheDir(), fallback);
}

// The writability probe goes inside the folder: a sibling whose name is the folder's plus
// "temp" is somebody else's file and must survive it.
TEST_F(DirTest, CacheDirectoryProbeStaysInsideTheFolder)
{
    write("mycachetemp", "precious");
    ASSERT_TRUE(mDirs->setCacheDir(path("mycache")));
    ASSERT_TRUE(std::filesystem::exists(path("mycachetemp")));
    std::ifstream sibling(path("mycachetemp"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sibling), {}), "precious");

    // A folder that exists but cannot hold files is refused even when its sibling could.
    std::filesystem::create_directories(path("blocked"));
    std::filesystem::create_directories(path("blocked/temp/inner"));
    EXPECT_FALSE(mDirs->setCacheDir(path("blocked")));
    EXPECT_EQ(mDirs->getCacheDir(), path("mycache"));
}

TEST_F(DirTest, ListsAndDeletesFiles)
{
    write("d/one");
    write("d/two");
    write("d/.hidden");
    std::filesystem::create_directories(mDir / "d/sub");
    write("d/sub/inner");
    std::vector<std::string> files = mDirs->getFilesInDir(path("d"));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".hidden", "one", "two"}));
    EXPECT_TRUE(mDirs->getFilesInDir(path("missing")).empty());
    EXPECT_TRUE(mDirs->getFilesInDir(path("d/one")).empty());

    EXPECT_EQ(mDirs->deleteFilesInDir(path("d"), "*"), 3u);
    EXPECT_FALSE(std::filesystem::exists(path("d/one")));
    EXPECT_FALSE(std::filesystem::exists(path("d/two")));
    EXPECT_TRUE(std::filesystem::exists(path("d/.hidden")));
    EXPECT_TRUE(std::filesystem::exists(path("d/sub/inner")));

    EXPECT_EQ(mDirs->deleteFilesInDir(path("d"), "/x"), 0u);
    EXPECT_TRUE(logged("Invalid file mask: /x"));

    std::filesystem::create_directories(mDir / "empty");
    EXPECT_EQ(mDirs->deleteDirAndContents(path("missing")), 0u);
    EXPECT_EQ(mDirs->deleteDirAndContents(path("empty")), 0u);
    EXPECT_FALSE(std::filesystem::exists(path("empty")));
    // d, .hidden, sub and sub/inner.
    EXPECT_EQ(mDirs->deleteDirAndContents(path("d")), 4u);
    EXPECT_FALSE(std::filesystem::exists(path("d")));
}

TEST_F(DirTest, FindsFirstExistingCandidate)
{
    write("b/f");
    write("c/f");
    EXPECT_EQ(mDirs->findFile("f", "", path("b"), path("c")), path("b/f"));
    EXPECT_EQ(mDirs->findFile("f", std::vector<std::string>{path("a"), path("c")}), path("c/f"));
    EXPECT_EQ(mDirs->findFile("g", path("a"), path("b"), path("c")), "");
    EXPECT_EQ(mDirs->findFile("", path("a"), path("b"), path("c")), path("b"));
}

TEST_F(DirTest, TemporaryAndDumpNames)
{
    const std::string temp = mDirs->getTempFilename();
    const std::string dir = mDirs->getExpandedFilename(ZY_PATH_TEMP, "");
    ASSERT_EQ(temp.rfind(dir, 0), 0u);
    const std::string name = temp.substr(dir.size());
    EXPECT_EQ(name.size(), 40u);
    EXPECT_EQ(name.substr(36), ".tmp");
    EXPECT_NE(mDirs->getTempFilename(), temp);
    EXPECT_FALSE(std::filesystem::exists(temp));

    EXPECT_FALSE(mDirs->dumpDirExists());
    const std::string dump = mDirs->getDumpDir();
    EXPECT_EQ(dump.rfind(path("data/Orvanta/logs/dump-"), 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(dump));
    EXPECT_TRUE(mDirs->dumpDirExists());
    EXPECT_EQ(mDirs->getDumpDir(), dump);
    EXPECT_EQ(mDirs->getExpandedFilename(ZY_PATH_DUMP, "f"), dump + "/f");
}

TEST_F(DirTest, DumpDirectoryCollisionIsFatal)
{
    write("collision");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            dir_exists_or_crash(path("collision"));
        },
        "Data directory collision: ");
    dir_exists_or_crash(path("fresh"));
    EXPECT_TRUE(std::filesystem::is_directory(path("fresh")));
}

TEST_F(DirTest, ReportsDirectoriesAlignedAtColumn25)
{
    mDirs->dumpCurrentDirectories(ZyError::LEVEL_WARN);
    EXPECT_TRUE(logged("Current Directories:"));
    EXPECT_TRUE(logged(" :   CurPath:" + std::string(15, ' ') + mDirs->getCurPath()));
    EXPECT_TRUE(logged(" :   OSUserAppDir:" + std::string(10, ' ') + path("data/Orvanta")));
    EXPECT_TRUE(logged(" :   ExecutablePathAndName: " + path("install/bin/orvanta")));
    EXPECT_TRUE(logged("#AppInit#Directories#"));
}

} // namespace
