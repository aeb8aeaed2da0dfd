// Tests of the skin and language lookup: the search list and which files make up a resource.
#include "dirfixture.h"

namespace {

class DirSkinsTest : public DirLayoutTest
{
protected:
    void SetUp() override
    {
        DirLayoutTest::SetUp();
        mDirs->initAppDirs("Orvanta", path("ro"));
    }
    std::string installed(const std::string& rest) const { return path("ro/skins/" + rest); }
    std::string user(const std::string& rest) const { return path("data/Orvanta/skins/" + rest); }
};

TEST_F(DirSkinsTest, SearchListHasNoDuplicates)
{
    mDirs->setSkinFolder("default", "en");
    EXPECT_EQ(mDirs->getSearchSkinDirs(), (std::vector<std::string>{installed("default"), user("default")}));
    mDirs->setSkinFolder("dark", "fr");
    EXPECT_EQ(mDirs->getSearchSkinDirs(), (std::vector<std::string>{installed("default"), installed("dark"),
                                                                     user("default"), user("dark")}));
    EXPECT_EQ(mDirs->getSkinDir(), installed("dark"));
    EXPECT_EQ(mDirs->getSkinFolder(), "dark");
    EXPECT_EQ(mDirs->getLanguage(), "fr");
    EXPECT_EQ(mDirs->getExpandedFilename(ZY_PATH_USER_SKIN, "f"), user("dark/f"));
    EXPECT_EQ(mDirs->getExpandedFilename(ZY_PATH_DEFAULT_SKIN, "f"), installed("default/f"));
}

TEST_F(DirSkinsTest, LocalisedFilesMostGeneralFirst)
{
    write("ro/skins/default/xui/en/f.xml");
    write("ro/skins/default/xui/fr/f.xml");
    write("data/Orvanta/skins/dark/xui/fr/f.xml");
    mDirs->setSkinFolder("dark", "fr");

    const std::string base_en = installed("default/xui/en/f.xml");
    const std::string base_fr = installed("default/xui/fr/f.xml");
    const std::string user_fr = user("dark/xui/fr/f.xml");
    EXPECT_EQ(mDirs->findSkinnedFilenames(ZyDir::XUI, "f.xml", ZyDir::ALL_SKINS),
              (std::vector<std::string>{base_en, base_fr, user_fr}));
    EXPECT_EQ(mDirs->findSkinnedFilenames(ZyDir::XUI, "f.xml", ZyDir::CURRENT_SKIN),
              (std::vector<std::string>{base_en, user_fr}));
    EXPECT_EQ(mDirs->findSkinnedFilename(ZyDir::XUI, "f.xml"), user_fr);
    EXPECT_EQ(mDirs->findSkinnedFilenameBaseLang(ZyDir::XUI, "f.xml"), base_en);
    EXPECT_EQ(mDirs->findSkinnedFilename(ZyDir::XUI, "missing.xml"), "");
    EXPECT_EQ(mDirs->findSkinnedFilenameBaseLang(ZyDir::XUI, "missing.xml"), "");

    // The default language alone gives one language and at most one path per skin constraint.
    mDirs->setSkinFolder("dark", "en");
    EXPECT_EQ(mDirs->findSkinnedFilenames(ZyDir::XUI, "f.xml", ZyDir::CURRENT_SKIN),
              (std::vector<std::string>{base_en}));
}

TEST_F(DirSkinsTest, DefaultLanguageFolderIsFoundOnce)
{
    write("ro/skins/default/us/en-us/f.xml");
    write("ro/skins/default/plain/f.xml");
    write("ro/skins/default/textures/en/t.png");
    write("ro/skins/default/textures/t.png");
    write("ro/skins/default/f.xml");
    write("ro/skins/default/en/f.xml");
    mDirs->setSkinFolder("default", "fr");
    EXPECT_EQ(mDirs->findSkinnedFilenames("us", "f.xml"),
              (std::vector<std::string>{installed("default/us/en-us/f.xml")}));
    EXPECT_EQ(mDirs->findSkinnedFilenames("plain", "f.xml"),
              (std::vector<std::string>{installed("default/plain/f.xml")}));
    // Never probed for language folders, even when one exists.
    EXPECT_EQ(mDirs->findSkinnedFilenames(ZyDir::TEXTURES, "t.png"),
              (std::vector<std::string>{installed("default/textures/t.png")}));
    EXPECT_EQ(mDirs->findSkinnedFilenames(ZyDir::SKINBASE, "f.xml"),
              (std::vector<std::string>{installed("default/f.xml")}));

    // The answer for a subdirectory is kept for the rest of the run.
    write("ro/skins/default/plain/en/f.xml");
    EXPECT_EQ(mDirs->findSkinnedFilenames("plain", "f.xml"),
              (std::vector<std::string>{installed("default/plain/f.xml")}));
}

TEST_F(DirSkinsTest, RelativeNamesAreRefused)
{
    write("ro/skins/default/b.xml");
    mDirs->setSkinFolder("default", "en");
    EXPECT_TRUE(mDirs->findSkinnedFilenames("xui", "a/../b.xml").empty());
    EXPECT_TRUE(logged("Ignoring potentially relative filename 'a/../b.xml'"));
}

} // namespace
