// Tests of the Linux layout: the folders it makes and the private temporary directory.
#include "dirfixture.h"

#include <sys/stat.h>

namespace {

using DirLinuxTest = DirLayoutTest;

mode_t modeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(DirLinuxTest, BuildsTheLayoutFromTheEnvironment)
{
    EXPECT_EQ(mDirs->getExecutablePathAndName(), path("install/bin/orvanta"));
    EXPECT_EQ(mDirs->getAppRODataDir(), path("install/share/orvanta"));
    EXPECT_EQ(mDirs->getSkinBaseDir(), path("install/share/orvanta/skins"));
    EXPECT_EQ(mDirs->getZyPluginDir(), path("install/share/orvanta/zyplugin"));
    EXPECT_EQ(mDirs->getOSUserAppDir(), path("data/Orvanta"));
    for (const char* sub : {"data", "logs", "user_settings", "browser_profile"})
        EXPECT_TRUE(std::filesystem::is_directory(path("data/Orvanta/") + sub)) << sub;
    EXPECT_TRUE(std::filesystem::is_directory(path("cache/Orvanta")));
    EXPECT_EQ(mDirs->getCAFile(), "");
    EXPECT_TRUE(mDirs->fileExists(path("data")));
    EXPECT_FALSE(mDirs->fileExists(path("nothing")));
}

TEST_F(DirLinuxTest, InitAppDirsSetsDataAndCertificates)
{
    mDirs->initAppDirs("Orvanta", "");
    EXPECT_EQ(mDirs->getAppRODataDir(), path("install/share/orvanta"));
    EXPECT_EQ(mDirs->getSkinBaseDir(), path("install/share/orvanta/skins"));
    EXPECT_EQ(mDirs->getCAFile(), path("install/share/orvanta/ca-bundle.crt"));
    mDirs->initAppDirs("Orvanta", ZY_APP_DATA_DIR);
    EXPECT_EQ(mDirs->getSkinBaseDir(), ZY_APP_DATA_DIR "skins");
    EXPECT_EQ(mDirs->getCAFile(), ZY_APP_DATA_DIR "ca-bundle.crt");
    EXPECT_TRUE(mDirs->fileExists(mDirs->getCAFile())) << "the build ships the certificate bundle";
}

TEST_F(DirLinuxTest, NoExecutableLeavesEverythingEmpty)
{
    ZyDir_Linux dirs(ZyDir_Linux::Environment{});
    EXPECT_EQ(dirs.getDirDelimiter(), "/");
    EXPECT_EQ(dirs.getAppRODataDir(), "");
    EXPECT_EQ(dirs.getOSUserAppDir(), "");
    EXPECT_EQ(dirs.getCacheDir(), "data");
}

TEST_F(DirLinuxTest, TemporaryDirectoryIsPrivate)
{
    const uid_t uid = ::getuid();
    const std::string name = "Orvanta-" + std::to_string(uid);
    const std::string made = mDirs->getExpandedFilename(ZY_PATH_TEMP, "");
    EXPECT_EQ(made, path("run/") + name + "/");
    EXPECT_EQ(modeOf(path("run/") + name), 0700u);

    // A base with a trailing separator gives no doubled one; a loose mode is tightened.
    std::filesystem::create_directories(path("loose/") + name);
    std::filesystem::permissions(path("loose/") + name, std::filesystem::perms::all);
    EXPECT_EQ(ZyDir_Linux::makePrivateTempDir(path("loose") + "/", uid), path("loose/") + name);
    EXPECT_EQ(modeOf(path("loose/") + name), 0700u);

    // A link planted where the folder belongs, a file, or a folder of another owner are refused.
    std::filesystem::create_directories(path("elsewhere"));
    std::filesystem::permissions(path("elsewhere"), std::filesystem::perms::all);
    std::filesystem::create_directories(path("linked"));
    std::filesystem::create_directory_symlink(path("elsewhere"), path("linked/") + name);
    write("filed/" + name);
    const struct
    {
        std::string base;
        uid_t uid;
        const char* warning;
    } refused[] = {
        {path("linked"), uid, "not a plain directory"},
        {path("filed"), uid, "not a plain directory"},
        {path("run"), uid + 1, "owned by another user"},
    };
    for (const auto& c : refused)
    {
        clearLog();
        EXPECT_EQ(ZyDir_Linux::makePrivateTempDir(c.base, c.uid), "") << c.base;
        EXPECT_TRUE(logged(c.warning)) << c.base;
    }
    EXPECT_EQ(modeOf(path("elsewhere")), 0777u) << "a link's target is never touched";

    // The layout falls through to the next base.
    ZyDir_Linux::Environment env;
    env.executable = path("install/bin/orvanta");
    env.tempBases = {path("linked"), path("second")};
    env.uid = uid;
    std::filesystem::create_directories(path("second"));
    ZyDir_Linux dirs(env);
    EXPECT_EQ(dirs.getTempDir(), path("second/") + name);
}

TEST_F(DirLinuxTest, PluginPathsAndGlobalLayout)
{
    EXPECT_EQ(gDirUtilp->getDirDelimiter(), "/");
    EXPECT_EQ(gDirUtilp.get(), static_cast<ZyDir*>(gDirUtilp));
    EXPECT_EQ(gDirUtilp->getZyPluginFilename("media_plugin_x"),
              gDirUtilp->getZyPluginDir() + "/media_plugin_x.so");
    // The process's layout lives in the test's private XDG folders.
    EXPECT_EQ(gDirUtilp->getOSUserAppDir(), std::string(std::getenv("XDG_DATA_HOME")) + "/Orvanta");
    EXPECT_EQ(gDirUtilp->getTempDir(),
              std::string(std::getenv("XDG_RUNTIME_DIR")) + "/Orvanta-" + std::to_string(::getuid()));
}

} // namespace
