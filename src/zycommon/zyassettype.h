// Asset type codes and their names: the short type names travel in messages, capability bodies
// and caches, so the table behind them is a wire vocabulary.
#pragma once

#include <cstdint>
#include <string>

class ZyAssetType
{
public:
    enum EType : std::int32_t
    {
        AT_TEXTURE = 0,
        AT_SOUND = 1,
        AT_CALLINGCARD = 2,
        AT_LANDMARK = 3,
        AT_SCRIPT = 4,
        AT_CLOTHING = 5,
        AT_OBJECT = 6,
        AT_NOTECARD = 7,
        AT_CATEGORY = 8,
        AT_VSK_TEXT = 10,
        AT_VSK_BYTECODE = 11,
        AT_TEXTURE_TGA = 12,
        AT_BODYPART = 13,
        AT_SOUND_WAV = 17,
        AT_IMAGE_TGA = 18,
        AT_IMAGE_JPEG = 19,
        AT_ANIMATION = 20,
        AT_GESTURE = 21,
        AT_SIMSTATE = 22,
        AT_LINK = 24,
        AT_FOLDER_LINK = 25,
        AT_WIDGET = 40,
        AT_PERSON = 45,
        AT_MESH = 49,
        AT_SETTINGS = 56,
        AT_MATERIAL = 57,
        AT_GLTF = 58,
        AT_GLTF_BIN = 59,
        AT_UNKNOWN = 255,
        AT_NONE = -1
    };

    /// The description name ("TEXTURE"), or the bad-lookup name for a code without an entry.
    static const std::string& getDesc(EType type);
    /// The short type name ("texture"), or the bad-lookup name.
    static const char* lookup(EType type);
    /// The code whose type name is exactly `name`; AT_UNKNOWN when none is.
    static EType lookup(const char* name);
    static EType lookup(const std::string& name);
    /// The human-readable name; the bad-lookup name without an entry, null for UNKNOWN and NONE.
    static const char* lookupHumanReadable(EType type);

    static bool lookupCanLink(EType type);
    static bool lookupIsLinkType(EType type);
    static bool lookupIsAssetFetchByIDAllowed(EType type);
    static bool lookupIsAssetIDKnowable(EType type);

    /// What lookups of codes without an entry give.
    static constexpr const char* BADLOOKUP = "zyassettype_bad_lookup";
};
