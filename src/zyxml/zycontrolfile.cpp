// Settings files: writing a group as a structured-data XML map, reading it back, and the older
// attribute-per-setting XML form read as a fallback.
#include "zycontrol.h"

#include "zycolor4.h"
#include "zyerror.h"
#include "zyquaternion.h"
#include "zysdserialize.h"
#include "zyvector3.h"
#include "zyvector3d.h"
#include "zyxmltree.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
constexpr std::int32_t LEGACY_VERSION = 101;
}

std::uint32_t ZyControlGroup::saveToFile(const std::string& filename, bool nondefault_only)
{
    ZySD settings = ZySD::emptyMap();
    std::uint32_t count = 0;
    for (auto& [name, control] : mControls)
    {
        if (!control)
        {
            ZY_WARNS("Settings") << "Tried to save invalid control: " << name << ZY_ENDL;
            continue;
        }
        if (control->shouldSave(nondefault_only))
        {
            ZySD& record = settings[name];
            record["Type"] = typeEnumToString(control->type());
            record["Comment"] = control->getComment();
            record["Value"] = control->getSaveValue();
            ++count;
        }
    }

    // The settings reach the file only once fully written, so a failed save leaves the previous
    // file whole instead of truncated.
    std::string temp = filename + ".tmp" + std::to_string(::getpid());
    bool written = false;
    {
        std::ofstream out(temp, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out.is_open())
        {
            ZY_WARNS("Settings") << "Unable to open settings file: " << filename << ZY_ENDL;
            return 0;
        }
        written = ZySDSerialize::toPrettyXML(settings, out) >= 0;
        out.flush();
        written = written && out.good();
        out.close();
        written = written && !out.fail();
    }
    if (!written)
    {
        ZY_WARNS("Settings") << "Unable to write settings file: " << filename << ZY_ENDL;
        std::remove(temp.c_str());
        return 0;
    }
    if (std::rename(temp.c_str(), filename.c_str()) != 0)
    {
        ZY_WARNS("Settings") << "Unable to replace settings file: " << filename << ZY_ENDL;
        std::remove(temp.c_str());
        return 0;
    }
    ZY_INFOS("Settings") << "Saved to " << filename << ZY_ENDL;
    return count;
}

std::uint32_t ZyControlGroup::loadFromFile(const std::string& filename, bool set_default_values, bool save_values)
{
    ZySD settings;
    {
        std::ifstream in(filename, std::ios::in | std::ios::binary);
        if (!in.is_open())
        {
            ZY_WARNS("Settings") << "Cannot find file " << filename << " to load." << ZY_ENDL;
            return 0;
        }
        ZyPointer<ZySDXMLParser> parser = new ZySDXMLParser();
        // A document that is not structured data yields no value: that too goes to the older reader.
        if (parser->parse(in, settings, -1) <= 0)
        {
            in.close();
            ZY_WARNS("Settings") << "Unable to parse ZySD control file " << filename << ". Trying Legacy Method."
                                 << ZY_ENDL;
            return loadFromFileLegacy(filename, true, TYPE_STRING);
        }
    }

    std::uint32_t count = 0;
    if (settings.isMap())
    {
        for (auto it = settings.beginMap(); it != settings.endMap(); ++it)
        {
            const std::string& name = it->first;
            const ZySD& record = it->second;
            ZyControlVariable::ePersist persist = ZyControlVariable::PERSIST_NON_DEFAULT;
            if (record.has("Persist") && record["Persist"].asInteger() == 0)
                persist = ZyControlVariable::PERSIST_NEVER;
            bool hide = record.has("HideFromEditor") && record["HideFromEditor"].asInteger() != 0;
            e_control_type type = typeStringToEnum(record["Type"].asString());

            ZyControlVariablePtr existing = lookup(name);
            if (existing && set_default_values)
            {
                if (type == existing->type())
                {
                    existing->setDefaultValue(record["Value"]);
                    existing->setPersist(persist);
                    existing->setHiddenFromEditor(hide);
                    existing->setComment(record["Comment"].asString());
                }
                else
                {
                    ZY_ERRS() << "Mismatched type of control variable '" << name << "' found while loading '"
                              << filename << "'." << ZY_ENDL;
                }
            }
            else if (existing)
            {
                if (existing->isPersisted())
                    existing->setValue(record["Value"], save_values);
            }
            else if (type == TYPE_COUNT)
            {
                // Nothing could read or save a setting of no known type.
                ZY_WARNS("Settings") << "Skipping setting " << name << " of unknown type '"
                                     << record["Type"].asString() << "' in " << filename << ZY_ENDL;
            }
            else
            {
                if (!set_default_values)
                {
                    // Written back on the next save, so a setting this build does not know survives.
                    persist = ZyControlVariable::PERSIST_ALWAYS;
                }
                std::string comment = record["Comment"].asString();
                if (persist != ZyControlVariable::PERSIST_NEVER && comment.empty())
                {
                    ZY_WARNS("Settings") << "Skipping setting " << name << " without a comment in " << filename
                                         << ZY_ENDL;
                }
                else
                {
                    if (getKey() == "Global")
                    {
                        ZY_INFOS("ZyControlGroup") << "preserving unrecognized " << getKey() << " settings variable "
                                                   << name << ZY_ENDL;
                    }
                    declareControl(name, type, record["Value"], comment, persist, hide);
                }
            }
            ++count;
        }
    }
    ZY_DEBUGS("Settings") << "Loaded " << count << " settings from " << filename << ZY_ENDL;
    return count;
}

std::uint32_t ZyControlGroup::loadFromFileLegacy(const std::string& filename, bool require_declaration,
                                                 e_control_type declare_as)
{
    ZyXmlTree tree;
    if (!tree.parseFile(filename, true))
    {
        ZY_WARNS("Settings") << "Unable to open control file " << filename << ZY_ENDL;
        return 0;
    }
    ZyXmlTreeNode* root = tree.getRoot();
    if (!root || !root->hasAttribute("version"))
    {
        ZY_WARNS("Settings") << "No valid settings header found in control file " << filename << ZY_ENDL;
        return 0;
    }
    std::int32_t version = 0;
    if (!root->getAttributeS32("version", version) || version != LEGACY_VERSION)
    {
        ZY_INFOS("Settings") << filename << " does not appear to be a version " << LEGACY_VERSION << " controls file"
                             << ZY_ENDL;
        return 0;
    }

    std::uint32_t count = 0;
    for (ZyXmlTreeNode* child = root->getFirstChild(); child; child = root->getNextChild())
    {
        const std::string& name = child->getName();
        if (!controlExists(name))
        {
            if (require_declaration)
            {
                if (!name.empty())
                {
                    ZY_WARNS("Settings") << "ZyControlGroup::loadFromFile() : Trying to set \"" << name
                                         << "\", setting doesn't exist." << ZY_ENDL;
                }
                continue;
            }
            if (declare_as == TYPE_COLOR4)
                declareControl(name, TYPE_COLOR4, ZyColor4::white.getValue(), "", ZyControlVariable::PERSIST_NEVER);
            else
                declareControl(name, TYPE_STRING, ZySD(""), "", ZyControlVariable::PERSIST_NEVER);
        }

        ZyControlVariablePtr control = lookup(name);
        ZySD value;
        switch (control->type())
        {
        case TYPE_U32:
        {
            std::uint32_t v = 0;
            (void)child->getAttributeU32("value", v);
            value = convert_to_zysd(v);
            break;
        }
        case TYPE_S32:
        {
            std::int32_t v = 0;
            (void)child->getAttributeS32("value", v);
            value = convert_to_zysd(v);
            break;
        }
        case TYPE_F32:
        {
            float v = 0.f;
            (void)child->getAttributeF32("value", v);
            value = convert_to_zysd(v);
            break;
        }
        case TYPE_BOOLEAN:
        {
            bool v = false;
            (void)child->getAttributeBOOL("value", v);
            value = convert_to_zysd(v);
            break;
        }
        case TYPE_STRING:
        {
            std::string v;
            (void)child->getAttributeString("value", v);
            value = v;
            break;
        }
        case TYPE_VECTOR3:
        case TYPE_COLOR3:
        {
            ZyVector3 v = ZyVector3::zero;
            (void)child->getAttributeVector3("value", v);
            value = v.getValue();
            break;
        }
        case TYPE_VECTOR3D:
        {
            ZyVector3d v = ZyVector3d::zero;
            (void)child->getAttributeVector3d("value", v);
            value = v.getValue();
            break;
        }
        case TYPE_QUATERNION:
        {
            ZyQuaternion v;
            (void)child->getAttributeQuat("value", v);
            value = v.getValue();
            break;
        }
        case TYPE_RECT:
        {
            std::string text;
            (void)child->getAttributeString("value", text);
            // Missing numbers read as 0 rather than as whatever was left in memory.
            int left = 0, bottom = 0, width = 0, height = 0;
            std::istringstream in(text);
            in >> left >> bottom >> width >> height;
            value = ZySD::emptyArray();
            value.append(left);
            value.append(bottom + height);
            value.append(left + width);
            value.append(bottom);
            break;
        }
        case TYPE_COLOR4:
        {
            ZyColor4 v(0.f, 0.f, 0.f, 1.f);
            (void)child->getAttributeColor4("value", v);
            value = v.getValue();
            break;
        }
        default:
            continue; // structured values have no attribute form
        }
        control->setValue(value, true);
        ++count;
    }
    return count;
}
