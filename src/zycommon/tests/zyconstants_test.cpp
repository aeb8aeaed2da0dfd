#include "zyconstants.h"
#include "zyheteromap.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

TEST(ConstantsTest, IdentifiersPrintAsTheirValues)
{
    struct Case
    {
        const ZyUUID* id;
        const char* text;
    };
    const std::vector<Case> cases = {
        {&ZY_UUID_ALL_AGENTS, "44e87126-e794-4ded-05b3-7c42da3d5cdb"},
        {&MIRALDA_QUORIN_ID, "ba2a564a-f0f1-4b82-9c61-b7520bfcd09f"},
        {&GOVERNOR_QUORIN_ID, "3d6181b0-6a4b-97ef-18d8-722652995cf1"},
        {&MAINTENANCE_GROUP_ID, "dc7b21cd-3c89-fcaa-31c8-25f9ffd224cd"},
        {&IMG_SMOKE, "b4ba225c-373f-446d-9f7e-6cb7b5cf9b3d"},
        {&IMG_DEFAULT, "d2114404-dd59-4a4d-8e6c-49359e91bbf0"},
        {&IMG_SUN, "cce0f112-878f-4586-a2e2-a8f104bba271"},
        {&IMG_MOON, "d07f6eed-b96a-47cd-b51d-400ad4a1c428"},
        {&IMG_SHOT, "35f217a3-f618-49cf-bbca-c86d486551a9"},
        {&IMG_SPARK, "d2e75ac1-d0fb-4532-820e-a20034ac814d"},
        {&IMG_FIRE, "aca40aa8-44cf-44ca-a0fa-93e1a2986f82"},
        {&IMG_FACE_SELECT, "a85ac674-cb75-4af6-9499-df7c5aaf7a28"},
        {&IMG_DEFAULT_AVATAR, "c228d1cf-4b5d-4ba8-84f4-899a0796aa97"},
        {&IMG_INVISIBLE, "3a367d1c-bef1-6d43-7595-e88c1e3aadb3"},
        {&IMG_WHITE, "5748decc-f629-461c-9a36-a35a221fe21f"},
        {&IMG_EXPLOSION, "68edcf47-ccd7-45b8-9f90-1649d7f12806"},
        {&IMG_EXPLOSION_2, "21ce046c-83fe-430a-b629-c7660ac78d7c"},
        {&IMG_EXPLOSION_3, "fedea30a-1be8-47a6-bc06-337a04a39c4b"},
        {&IMG_EXPLOSION_4, "abf0d56b-82e5-47a2-a8ad-74741bb2c29e"},
        {&IMG_SMOKE_POOF, "1e63e323-5fe0-452e-92f8-b98bd0f764e3"},
        {&IMG_BIG_EXPLOSION_1, "5e47a0dc-97bf-44e0-8b40-de06718cee9d"},
        {&IMG_BIG_EXPLOSION_2, "9c8eca51-53d5-42a7-bb58-cef070395db8"},
        {&IMG_ALPHA_GRAD, "e97cf410-8e61-7005-ec06-629eba4cd1fb"},
        {&IMG_ALPHA_GRAD_2D, "38b86f85-2575-52a9-a531-23108d8da837"},
        {&IMG_TRANSPARENT, "8dcd4a48-2d37-4909-9f78-f7a9eb4ef903"},
        {&TERRAIN_DIRT_DETAIL, "0bc58228-74a0-7e83-89bc-5c23464bcec5"},
        {&TERRAIN_GRASS_DETAIL, "63338ede-0037-c4fd-855b-015d77112fc8"},
        {&TERRAIN_MOUNTAIN_DETAIL, "303cd381-8560-7579-23f1-f0a880799740"},
        {&TERRAIN_ROCK_DETAIL, "53a2f406-4895-1d13-d541-d2e3b86bc19c"},
        {&DEFAULT_WATER_NORMAL, "822ded49-9a6c-f61c-cb89-6df54f42cdf4"},
        {&DEFAULT_OBJECT_TEXTURE, "89556747-24cb-43ed-920b-47caed15465f"},
        {&DEFAULT_OBJECT_SPECULAR, "87e0e8f7-8729-1ea8-cfc9-8915773009db"},
        {&DEFAULT_OBJECT_NORMAL, "85f28839-7a1c-b4e3-d71d-967792970a7b"},
        {&BLANK_OBJECT_NORMAL, "5b53359e-59dd-d8a2-04c3-9e65134da47a"},
        {&IMG_USE_BAKED_HEAD, "5a9f4a74-30f2-821c-b88d-70499d3e7183"},
        {&IMG_USE_BAKED_UPPER, "ae2de45c-d252-50b8-5c6e-19f39ce79317"},
        {&IMG_USE_BAKED_LOWER, "24daea5f-0539-cfcf-047f-fbc40b2786ba"},
        {&IMG_USE_BAKED_EYES, "52cc6bb6-2ee5-e632-d3ad-50197b1dcb8a"},
        {&IMG_USE_BAKED_SKIRT, "43529ce8-7faa-ad92-165a-bc4078371687"},
        {&IMG_USE_BAKED_HAIR, "09aac1fb-6bce-0bee-7d44-caac6dbb6c63"},
        {&IMG_USE_BAKED_LEFTARM, "ff62763f-d60a-9855-890b-0c96f8f8cd98"},
        {&IMG_USE_BAKED_LEFTLEG, "8e915e25-31d1-cc95-ae08-d58a47488251"},
        {&IMG_USE_BAKED_AUX1, "9742065b-19b5-297c-858a-29711d539043"},
        {&IMG_USE_BAKED_AUX2, "03642e83-2bd1-4eb9-34b4-4c47ed586d2d"},
        {&IMG_USE_BAKED_AUX3, "edd51b77-fc10-ce7a-4b3d-011dfc349e4f"},
        {&BLANK_MATERIAL_ASSET_ID, "968cbad0-4dad-d64e-71b5-72bf13ad051a"},
    };
    std::set<ZyUUID> distinct;
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.id->asString(), c.text);
        EXPECT_EQ(*c.id, ZyUUID(std::string(c.text)));
        distinct.insert(*c.id);
    }
    EXPECT_EQ(distinct.size(), cases.size());
}

namespace
{
// A value made before main: it must already see the identifiers' values.
const std::string sEarlyText = IMG_DEFAULT.asString();

struct Counted
{
    static inline int sLive = 0;
    static inline int sDestroyed = 0;
    Counted() { ++sLive; }
    ~Counted()
    {
        --sLive;
        ++sDestroyed;
    }
    int value = 0;
};
struct CountedA : Counted
{
};
struct CountedB : Counted
{
};
struct CountedC : Counted
{
};
} // namespace

TEST(ConstantsTest, ValidDuringStaticInitialisation)
{
    EXPECT_EQ(sEarlyText, "d2114404-dd59-4a4d-8e6c-49359e91bbf0");
}

TEST(HeteroMapTest, OneObjectPerTypeDestroyedOnce)
{
    Counted::sLive = 0;
    Counted::sDestroyed = 0;
    {
        ZyHeteroMap map;
        CountedA& a = map.obtain<CountedA>();
        a.value = 7;
        EXPECT_EQ(&map.obtain<CountedA>(), &a);
        EXPECT_EQ(map.obtain<CountedA>().value, 7);
        CountedB& b = map.obtain<CountedB>();
        EXPECT_NE(static_cast<void*>(&b), static_cast<void*>(&a));
        map.obtain<CountedC>();
        map.obtain<std::string>() = "kept";
        EXPECT_EQ(map.obtain<std::string>(), "kept");
        EXPECT_EQ(Counted::sLive, 3);
        EXPECT_EQ(Counted::sDestroyed, 0);
    }
    EXPECT_EQ(Counted::sLive, 0);
    EXPECT_EQ(Counted::sDestroyed, 3);
}
