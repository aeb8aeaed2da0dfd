// The asset type table: names and properties of every asset type code.
#include "zyassettype.h"

#include "zydictionary.h"
#include "zysingleton.h"

namespace
{
struct AssetEntry : public ZyDictionaryEntry
{
    AssetEntry(const char* desc_name, const char* type_name, const char* human_name, bool can_link,
               bool can_fetch, bool can_know)
        : ZyDictionaryEntry(desc_name), mTypeName(type_name), mHumanName(human_name), mCanLink(can_link),
          mFetchByIDAllowed(can_fetch), mIDKnowable(can_know)
    {
    }

    const char* mTypeName;
    const char* mHumanName;
    bool mCanLink;
    bool mFetchByIDAllowed;
    bool mIDKnowable;
};

class ZyAssetDictionary : public ZySingleton<ZyAssetDictionary>,
                          public ZyDictionary<ZyAssetType::EType, AssetEntry>
{
    ZY_SINGLETON(ZyAssetDictionary);
};

ZyAssetDictionary::ZyAssetDictionary()
{
    typedef ZyAssetType A;
    // code, description, type name, human-readable name, can link, fetch by id, id knowable
    addEntry(A::AT_TEXTURE, new AssetEntry("TEXTURE", "texture", "texture", true, false, true));
    addEntry(A::AT_SOUND, new AssetEntry("SOUND", "sound", "sound", true, true, true));
    addEntry(A::AT_CALLINGCARD, new AssetEntry("CALLINGCARD", "callcard", "calling card", true, false, false));
    addEntry(A::AT_LANDMARK, new AssetEntry("LANDMARK", "landmark", "landmark", true, true, true));
    addEntry(A::AT_SCRIPT, new AssetEntry("SCRIPT", "script", "legacy script", true, false, false));
    addEntry(A::AT_CLOTHING, new AssetEntry("CLOTHING", "clothing", "clothing", true, true, true));
    addEntry(A::AT_OBJECT, new AssetEntry("OBJECT", "object", "object", true, false, false));
    addEntry(A::AT_NOTECARD, new AssetEntry("NOTECARD", "notecard", "note card", true, false, true));
    addEntry(A::AT_CATEGORY, new AssetEntry("CATEGORY", "category", "folder", true, false, false));
    addEntry(A::AT_VSK_TEXT, new AssetEntry("VSK_TEXT", "vsktext", "vsk2 script", true, false, false));
    addEntry(A::AT_VSK_BYTECODE, new AssetEntry("VSK_BYTECODE", "vskbyte", "vsk bytecode", true, false, false));
    addEntry(A::AT_TEXTURE_TGA, new AssetEntry("TEXTURE_TGA", "txtr_tga", "tga texture", true, false, false));
    addEntry(A::AT_BODYPART, new AssetEntry("BODYPART", "bodypart", "body part", true, true, true));
    addEntry(A::AT_SOUND_WAV, new AssetEntry("SOUND_WAV", "snd_wav", "sound", true, false, false));
    addEntry(A::AT_IMAGE_TGA, new AssetEntry("IMAGE_TGA", "img_tga", "targa image", true, false, false));
    addEntry(A::AT_IMAGE_JPEG, new AssetEntry("IMAGE_JPEG", "jpeg", "jpeg image", true, false, false));
    addEntry(A::AT_ANIMATION, new AssetEntry("ANIMATION", "animatn", "animation", true, true, true));
    addEntry(A::AT_GESTURE, new AssetEntry("GESTURE", "gesture", "gesture", true, true, true));
    addEntry(A::AT_SIMSTATE, new AssetEntry("SIMSTATE", "simstate", "simstate", false, false, false));
    addEntry(A::AT_LINK, new AssetEntry("LINK", "link", "sym link", false, false, true));
    addEntry(A::AT_FOLDER_LINK, new AssetEntry("FOLDER_LINK", "link_f", "sym folder link", false, false, true));
    addEntry(A::AT_MESH, new AssetEntry("MESH", "mesh", "mesh", false, false, false));
    addEntry(A::AT_WIDGET, new AssetEntry("WIDGET", "widget", "widget", false, false, false));
    addEntry(A::AT_PERSON, new AssetEntry("PERSON", "person", "person", false, false, false));
    addEntry(A::AT_SETTINGS, new AssetEntry("SETTINGS", "settings", "settings blob", true, true, true));
    addEntry(A::AT_MATERIAL, new AssetEntry("MATERIAL", "material", "render material", true, true, true));
    addEntry(A::AT_GLTF, new AssetEntry("GLTF", "gltf", "GLTF", true, true, true));
    addEntry(A::AT_GLTF_BIN, new AssetEntry("GLTF_BIN", "glbin", "GLTF binary", true, true, true));
    addEntry(A::AT_UNKNOWN, new AssetEntry("UNKNOWN", "invalid", nullptr, false, false, false));
    addEntry(A::AT_NONE, new AssetEntry("NONE", "-1", nullptr, false, false, false));
}

const AssetEntry* entryFor(ZyAssetType::EType type)
{
    return ZyAssetDictionary::getInstance()->lookup(type);
}
} // namespace

const std::string& ZyAssetType::getDesc(EType type)
{
    static const std::string sBadLookup(BADLOOKUP);
    const AssetEntry* entry = entryFor(type);
    return entry ? entry->mName : sBadLookup;
}

const char* ZyAssetType::lookup(EType type)
{
    const AssetEntry* entry = entryFor(type);
    return entry ? entry->mTypeName : BADLOOKUP;
}

ZyAssetType::EType ZyAssetType::lookup(const char* name)
{
    return lookup(std::string(name ? name : ""));
}

ZyAssetType::EType ZyAssetType::lookup(const std::string& type_name)
{
    for (const auto& [index, entry] : *ZyAssetDictionary::getInstance())
    {
        if (type_name == entry->mTypeName)
            return index;
    }
    return AT_UNKNOWN;
}

const char* ZyAssetType::lookupHumanReadable(EType type)
{
    const AssetEntry* entry = entryFor(type);
    return entry ? entry->mHumanName : BADLOOKUP;
}

bool ZyAssetType::lookupCanLink(EType type)
{
    const AssetEntry* entry = entryFor(type);
    return entry && entry->mCanLink;
}

bool ZyAssetType::lookupIsLinkType(EType type)
{
    return type == AT_LINK || type == AT_FOLDER_LINK;
}

bool ZyAssetType::lookupIsAssetFetchByIDAllowed(EType type)
{
    const AssetEntry* entry = entryFor(type);
    return entry && entry->mFetchByIDAllowed;
}

bool ZyAssetType::lookupIsAssetIDKnowable(EType type)
{
    const AssetEntry* entry = entryFor(type);
    return entry && entry->mIDKnowable;
}
