// Values of the well-known identifiers; a malformed text here fails the build.
#include "zyconstants.h"

namespace
{
consteval int hexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : throw "not a lower-case hex digit";
}

consteval ZyUUID literal(const char (&text)[ZyUUID::UUID_STR_LENGTH])
{
    ZyUUID id;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < ZyUUID::UUID_BYTES; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
        {
            if (text[pos] != '-')
                throw "dash expected";
            ++pos;
        }
        id.mData[i] = std::uint8_t(hexDigit(text[pos]) << 4 | hexDigit(text[pos + 1]));
        pos += 2;
    }
    return id;
}
} // namespace

constinit const ZyUUID ZY_UUID_ALL_AGENTS = literal("44e87126-e794-4ded-05b3-7c42da3d5cdb");
constinit const ZyUUID MIRALDA_QUORIN_ID = literal("ba2a564a-f0f1-4b82-9c61-b7520bfcd09f");
constinit const ZyUUID GOVERNOR_QUORIN_ID = literal("3d6181b0-6a4b-97ef-18d8-722652995cf1");
constinit const ZyUUID MAINTENANCE_GROUP_ID = literal("dc7b21cd-3c89-fcaa-31c8-25f9ffd224cd");
constinit const ZyUUID IMG_SMOKE = literal("b4ba225c-373f-446d-9f7e-6cb7b5cf9b3d");
constinit const ZyUUID IMG_DEFAULT = literal("d2114404-dd59-4a4d-8e6c-49359e91bbf0");
constinit const ZyUUID IMG_SUN = literal("cce0f112-878f-4586-a2e2-a8f104bba271");
constinit const ZyUUID IMG_MOON = literal("d07f6eed-b96a-47cd-b51d-400ad4a1c428");
constinit const ZyUUID IMG_SHOT = literal("35f217a3-f618-49cf-bbca-c86d486551a9");
constinit const ZyUUID IMG_SPARK = literal("d2e75ac1-d0fb-4532-820e-a20034ac814d");
constinit const ZyUUID IMG_FIRE = literal("aca40aa8-44cf-44ca-a0fa-93e1a2986f82");
constinit const ZyUUID IMG_FACE_SELECT = literal("a85ac674-cb75-4af6-9499-df7c5aaf7a28");
constinit const ZyUUID IMG_DEFAULT_AVATAR = literal("c228d1cf-4b5d-4ba8-84f4-899a0796aa97");
constinit const ZyUUID IMG_INVISIBLE = literal("3a367d1c-bef1-6d43-7595-e88c1e3aadb3");
constinit const ZyUUID IMG_WHITE = literal("5748decc-f629-461c-9a36-a35a221fe21f");
constinit const ZyUUID IMG_EXPLOSION = literal("68edcf47-ccd7-45b8-9f90-1649d7f12806");
constinit const ZyUUID IMG_EXPLOSION_2 = literal("21ce046c-83fe-430a-b629-c7660ac78d7c");
constinit const ZyUUID IMG_EXPLOSION_3 = literal("fedea30a-1be8-47a6-bc06-337a04a39c4b");
constinit const ZyUUID IMG_EXPLOSION_4 = literal("abf0d56b-82e5-47a2-a8ad-74741bb2c29e");
constinit const ZyUUID IMG_SMOKE_POOF = literal("1e63e323-5fe0-452e-92f8-b98bd0f764e3");
constinit const ZyUUID IMG_BIG_EXPLOSION_1 = literal("5e47a0dc-97bf-44e0-8b40-de06718cee9d");
constinit const ZyUUID IMG_BIG_EXPLOSION_2 = literal("9c8eca51-53d5-42a7-bb58-cef070395db8");
constinit const ZyUUID IMG_ALPHA_GRAD = literal("e97cf410-8e61-7005-ec06-629eba4cd1fb");
constinit const ZyUUID IMG_ALPHA_GRAD_2D = literal("38b86f85-2575-52a9-a531-23108d8da837");
constinit const ZyUUID IMG_TRANSPARENT = literal("8dcd4a48-2d37-4909-9f78-f7a9eb4ef903");
constinit const ZyUUID TERRAIN_DIRT_DETAIL = literal("0bc58228-74a0-7e83-89bc-5c23464bcec5");
constinit const ZyUUID TERRAIN_GRASS_DETAIL = literal("63338ede-0037-c4fd-855b-015d77112fc8");
constinit const ZyUUID TERRAIN_MOUNTAIN_DETAIL = literal("303cd381-8560-7579-23f1-f0a880799740");
constinit const ZyUUID TERRAIN_ROCK_DETAIL = literal("53a2f406-4895-1d13-d541-d2e3b86bc19c");
constinit const ZyUUID DEFAULT_WATER_NORMAL = literal("822ded49-9a6c-f61c-cb89-6df54f42cdf4");
constinit const ZyUUID DEFAULT_OBJECT_TEXTURE = literal("89556747-24cb-43ed-920b-47caed15465f");
constinit const ZyUUID DEFAULT_OBJECT_SPECULAR = literal("87e0e8f7-8729-1ea8-cfc9-8915773009db");
constinit const ZyUUID DEFAULT_OBJECT_NORMAL = literal("85f28839-7a1c-b4e3-d71d-967792970a7b");
constinit const ZyUUID BLANK_OBJECT_NORMAL = literal("5b53359e-59dd-d8a2-04c3-9e65134da47a");
constinit const ZyUUID IMG_USE_BAKED_HEAD = literal("5a9f4a74-30f2-821c-b88d-70499d3e7183");
constinit const ZyUUID IMG_USE_BAKED_UPPER = literal("ae2de45c-d252-50b8-5c6e-19f39ce79317");
constinit const ZyUUID IMG_USE_BAKED_LOWER = literal("24daea5f-0539-cfcf-047f-fbc40b2786ba");
constinit const ZyUUID IMG_USE_BAKED_EYES = literal("52cc6bb6-2ee5-e632-d3ad-50197b1dcb8a");
constinit const ZyUUID IMG_USE_BAKED_SKIRT = literal("43529ce8-7faa-ad92-165a-bc4078371687");
constinit const ZyUUID IMG_USE_BAKED_HAIR = literal("09aac1fb-6bce-0bee-7d44-caac6dbb6c63");
constinit const ZyUUID IMG_USE_BAKED_LEFTARM = literal("ff62763f-d60a-9855-890b-0c96f8f8cd98");
constinit const ZyUUID IMG_USE_BAKED_LEFTLEG = literal("8e915e25-31d1-cc95-ae08-d58a47488251");
constinit const ZyUUID IMG_USE_BAKED_AUX1 = literal("9742065b-19b5-297c-858a-29711d539043");
constinit const ZyUUID IMG_USE_BAKED_AUX2 = literal("03642e83-2bd1-4eb9-34b4-4c47ed586d2d");
constinit const ZyUUID IMG_USE_BAKED_AUX3 = literal("edd51b77-fc10-ce7a-4b3d-011dfc349e4f");
constinit const ZyUUID BLANK_MATERIAL_ASSET_ID = literal("968cbad0-4dad-d64e-71b5-72bf13ad051a");
