// The well-known identifiers shared with the service: built-in textures, placeholders for
// baked avatar textures, default materials, and the service's own accounts and group.
// They are constant-initialised from their text forms, so they are valid even in the static
// initialisers of other files.
#pragma once

#include "zyuuid.h"

extern const ZyUUID ZY_UUID_ALL_AGENTS;
extern const ZyUUID MIRALDA_QUORIN_ID;
extern const ZyUUID GOVERNOR_QUORIN_ID;
extern const ZyUUID MAINTENANCE_GROUP_ID;
extern const ZyUUID IMG_SMOKE;
extern const ZyUUID IMG_DEFAULT;
extern const ZyUUID IMG_SUN;
extern const ZyUUID IMG_MOON;
extern const ZyUUID IMG_SHOT;
extern const ZyUUID IMG_SPARK;
extern const ZyUUID IMG_FIRE;
extern const ZyUUID IMG_FACE_SELECT;
extern const ZyUUID IMG_DEFAULT_AVATAR;
extern const ZyUUID IMG_INVISIBLE;
extern const ZyUUID IMG_WHITE;
extern const ZyUUID IMG_EXPLOSION;
extern const ZyUUID IMG_EXPLOSION_2;
extern const ZyUUID IMG_EXPLOSION_3;
extern const ZyUUID IMG_EXPLOSION_4;
extern const ZyUUID IMG_SMOKE_POOF;
extern const ZyUUID IMG_BIG_EXPLOSION_1;
extern const ZyUUID IMG_BIG_EXPLOSION_2;
extern const ZyUUID IMG_ALPHA_GRAD;
extern const ZyUUID IMG_ALPHA_GRAD_2D;
extern const ZyUUID IMG_TRANSPARENT;
extern const ZyUUID TERRAIN_DIRT_DETAIL;
extern const ZyUUID TERRAIN_GRASS_DETAIL;
extern const ZyUUID TERRAIN_MOUNTAIN_DETAIL;
extern const ZyUUID TERRAIN_ROCK_DETAIL;
extern const ZyUUID DEFAULT_WATER_NORMAL;
extern const ZyUUID DEFAULT_OBJECT_TEXTURE;
extern const ZyUUID DEFAULT_OBJECT_SPECULAR;
extern const ZyUUID DEFAULT_OBJECT_NORMAL;
extern const ZyUUID BLANK_OBJECT_NORMAL;
extern const ZyUUID IMG_USE_BAKED_HEAD;
extern const ZyUUID IMG_USE_BAKED_UPPER;
extern const ZyUUID IMG_USE_BAKED_LOWER;
extern const ZyUUID IMG_USE_BAKED_EYES;
extern const ZyUUID IMG_USE_BAKED_SKIRT;
extern const ZyUUID IMG_USE_BAKED_HAIR;
extern const ZyUUID IMG_USE_BAKED_LEFTARM;
extern const ZyUUID IMG_USE_BAKED_LEFTLEG;
extern const ZyUUID IMG_USE_BAKED_AUX1;
extern const ZyUUID IMG_USE_BAKED_AUX2;
extern const ZyUUID IMG_USE_BAKED_AUX3;
extern const ZyUUID BLANK_MATERIAL_ASSET_ID;
