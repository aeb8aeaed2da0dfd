// Settings: the value stack of one setting, and the groups' declarations, typed access, report.
#include "zycontrol.h"

#include "zycolor3.h"
#include "zycolor4.h"
#include "zydir.h"
#include "zyerror.h"
#include "zyfile.h"
#include "zyformat.h"
#include "zyquaternion.h"
#include "zyrect.h"
#include "zysdserialize.h"
#include "zystring.h"
#include "zytimer.h"
#include "zyvector3.h"
#include "zyvector3d.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

ZyControlGroup gSavedSettings("Global");
ZyControlGroup gSavedPerAccountSettings("PerAccount");
ZyControlGroup gCrashSettings("CrashSettings");
ZyControlGroup gWarningSettings("Warnings");

const std::string ZyControlGroup::mTypeString[TYPE_COUNT] = {"U32",        "S32",    "F32",   "Boolean",
                                                             "String",     "Vector3", "Vector3D", "Quaternion",
                                                             "Rect",       "Color4", "Color3", "ZySD"};

namespace
{
const char* const SETTINGS_PROFILE = "settings_profile.log";

std::string notation(const ZySD& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// ZyControlVariable

ZyControlVariable::ZyControlVariable(const std::string& name, e_control_type type, ZySD initial,
                                     const std::string& comment, ePersist persist, bool hide_from_editor)
    : mName(name), mComment(comment), mType(type), mPersist(persist), mHideFromEditor(hide_from_editor)
{
    if (mPersist != PERSIST_NEVER && mComment.empty())
    {
        ZY_ERRS() << "Must supply a comment for control " << mName << ZY_ENDL;
    }
    mValues.push_back(std::move(initial));
}

ZyControlVariable::~ZyControlVariable() = default;

bool ZyControlVariable::zysd_compare(const ZySD& a, const ZySD& b) const
{
    switch (mType)
    {
    case TYPE_U32:
    case TYPE_S32:
        return static_cast<std::int32_t>(a.asInteger()) == static_cast<std::int32_t>(b.asInteger());
    case TYPE_F32:
        return a.asReal() == b.asReal();
    case TYPE_BOOLEAN:
        return a.asBoolean() == b.asBoolean();
    case TYPE_STRING:
        return a.asString() == b.asString();
    case TYPE_VECTOR3:
    case TYPE_VECTOR3D:
        return a[0].asReal() == b[0].asReal() && a[1].asReal() == b[1].asReal() && a[2].asReal() == b[2].asReal();
    case TYPE_QUATERNION:
    {
        ZyQuaternion qa(a), qb(b);
        return qa.mQ[0] == qb.mQ[0] && qa.mQ[1] == qb.mQ[1] && qa.mQ[2] == qb.mQ[2] && qa.mQ[3] == qb.mQ[3];
    }
    case TYPE_RECT:
        for (int i = 0; i < 4; ++i)
            if (a[i].asInteger() != b[i].asInteger())
                return false;
        return true;
    case TYPE_COLOR4:
    {
        ZyColor4 ca, cb;
        ca.setValue(a);
        cb.setValue(b);
        return ca.mV[0] == cb.mV[0] && ca.mV[1] == cb.mV[1] && ca.mV[2] == cb.mV[2] && ca.mV[3] == cb.mV[3];
    }
    case TYPE_COLOR3:
    {
        ZyColor3 ca(a), cb(b);
        return ca.mV[0] == cb.mV[0] && ca.mV[1] == cb.mV[1] && ca.mV[2] == cb.mV[2];
    }
    default:
        // Structured values are never taken as equal: every assignment is a change.
        return false;
    }
}

ZySD ZyControlVariable::getComparableValue(const ZySD& value) const
{
    if (mType == TYPE_BOOLEAN && value.isString())
    {
        bool result = false;
        if (!ZyStringUtil::convertToBOOL(value.asString(), result))
            result = false;
        return ZySD(result);
    }
    if (mType == TYPE_ZYSD && value.isString())
    {
        std::istringstream in(value.asString());
        ZySD parsed;
        ZyPointer<ZySDNotationParser> parser = new ZySDNotationParser();
        if (parser->parse(in, parsed, -1) == ZySDParser::PARSE_ERROR)
            return value;
        return parsed;
    }
    return value;
}

void ZyControlVariable::setValue(const ZySD& new_value, bool saved_value)
{
    if (!mValidateSignal(this, new_value))
        return;

    ZySD comparable = getComparableValue(new_value);
    ZySD previous = getValue();
    bool changed = !zysd_compare(previous, comparable);

    if (saved_value)
    {
        mValues.resize(1);
        if (!zysd_compare(getDefault(), comparable))
            mValues.push_back(comparable);
    }
    else if (!zysd_compare(getValue(), comparable))
    {
        if (mValues.size() > 2)
            mValues.resize(2);
        if (mValues.size() == 1)
            mValues.push_back(mValues[0]);
        mValues.push_back(comparable);
    }

    if (changed)
        mCommitSignal(this, getValue(), previous);
}

void ZyControlVariable::setDefaultValue(const ZySD& value)
{
    ZySD comparable = getComparableValue(value);
    ZySD previous = getValue();
    bool changed = !zysd_compare(previous, comparable);
    mValues.resize(1);
    mValues[0] = comparable;
    if (changed)
        mCommitSignal(this, getValue(), previous);
}

void ZyControlVariable::resetToDefault(bool fire_signal)
{
    ZySD previous = getValue();
    mValues.resize(1);
    if (fire_signal)
        mCommitSignal(this, getDefault(), previous);
}

bool ZyControlVariable::shouldSave(bool nondefault_only) const
{
    if (mPersist == PERSIST_NEVER)
        return false;
    if (mPersist == PERSIST_ALWAYS || !nondefault_only)
        return true;
    if (mValues.size() == 1)
        return false;
    return !zysd_compare(mValues[1], mValues[0]);
}

// ---------------------------------------------------------------------------------------------
// Conversions between the value types and their stored forms

#define ZY_CONTROL_TYPE_OF(T, CODE)                                                              \
    template <> e_control_type get_control_type<T>() { return CODE; }
ZY_CONTROL_TYPE_OF(std::uint32_t, TYPE_U32)
ZY_CONTROL_TYPE_OF(std::int32_t, TYPE_S32)
ZY_CONTROL_TYPE_OF(float, TYPE_F32)
ZY_CONTROL_TYPE_OF(bool, TYPE_BOOLEAN)
ZY_CONTROL_TYPE_OF(std::string, TYPE_STRING)
ZY_CONTROL_TYPE_OF(ZyVector3, TYPE_VECTOR3)
ZY_CONTROL_TYPE_OF(ZyVector3d, TYPE_VECTOR3D)
ZY_CONTROL_TYPE_OF(ZyQuaternion, TYPE_QUATERNION)
ZY_CONTROL_TYPE_OF(ZyRectBase<int>, TYPE_RECT)
ZY_CONTROL_TYPE_OF(ZyColor4, TYPE_COLOR4)
ZY_CONTROL_TYPE_OF(ZyColor3, TYPE_COLOR3)
ZY_CONTROL_TYPE_OF(ZySD, TYPE_ZYSD)
#undef ZY_CONTROL_TYPE_OF

template <> ZySD convert_to_zysd<std::uint32_t>(const std::uint32_t& v) { return ZySD(static_cast<ZySD::Integer>(static_cast<std::int32_t>(v))); }
template <> ZySD convert_to_zysd<std::int32_t>(const std::int32_t& v) { return ZySD(static_cast<ZySD::Integer>(v)); }
template <> ZySD convert_to_zysd<float>(const float& v) { return ZySD(static_cast<ZySD::Real>(v)); }
template <> ZySD convert_to_zysd<bool>(const bool& v) { return ZySD(static_cast<ZySD::Boolean>(v)); }
template <> ZySD convert_to_zysd<std::string>(const std::string& v) { return ZySD(v); }
template <> ZySD convert_to_zysd<ZyVector3>(const ZyVector3& v) { return v.getValue(); }
template <> ZySD convert_to_zysd<ZyVector3d>(const ZyVector3d& v) { return v.getValue(); }
template <> ZySD convert_to_zysd<ZyQuaternion>(const ZyQuaternion& v) { return v.getValue(); }
template <> ZySD convert_to_zysd<ZyRectBase<int>>(const ZyRectBase<int>& v) { return v.getValue(); }
template <> ZySD convert_to_zysd<ZyColor4>(const ZyColor4& v) { return v.getValue(); }
template <> ZySD convert_to_zysd<ZyColor3>(const ZyColor3& v) { return v.getValue(); }
template <> ZySD convert_to_zysd<ZySD>(const ZySD& v) { return v; }

namespace
{
/// Logs the mismatch of a stored type against the one a reader expected.
void warnMismatch(const char* what, std::string_view name, e_control_type type, const ZySD& value)
{
    ZY_WARNS("ControlErrors") << what << name << ": " << ZyControlGroup::typeEnumToString(type) << " "
                              << notation(value) << ZY_ENDL;
}
} // namespace

template <> bool convert_from_zysd<bool>(const ZySD& v, e_control_type type, std::string_view name)
{
    if (type == TYPE_BOOLEAN)
        return v.asBoolean();
    warnMismatch("Invalid bool value for ", name, type, v);
    return false;
}
template <> std::int32_t convert_from_zysd<std::int32_t>(const ZySD& v, e_control_type type, std::string_view name)
{
    if (type == TYPE_S32)
        return static_cast<std::int32_t>(v.asInteger());
    warnMismatch("Invalid S32 value for ", name, type, v);
    return 0;
}
template <> std::uint32_t convert_from_zysd<std::uint32_t>(const ZySD& v, e_control_type type, std::string_view name)
{
    if (type == TYPE_U32)
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(v.asInteger()));
    warnMismatch("Invalid U32 value for ", name, type, v);
    return 0;
}
template <> float convert_from_zysd<float>(const ZySD& v, e_control_type type, std::string_view name)
{
    if (type == TYPE_F32)
        return static_cast<float>(v.asReal());
    warnMismatch("Invalid F32 value for ", name, type, v);
    return 0.f;
}
template <> std::string convert_from_zysd<std::string>(const ZySD& v, e_control_type type, std::string_view name)
{
    if (type == TYPE_STRING)
        return v.asString();
    warnMismatch("Invalid string value for ", name, type, v);
    return std::string();
}
template <> ZyVector3 convert_from_zysd<ZyVector3>(const ZySD& v, e_control_type type, std::string_view name)
{
    if (type == TYPE_VECTOR3)
        return ZyVector3(v);
    warnMismatch("Invalid ZyVector3 value for ", name, type, v);
    return ZyVector3::zero;
}
template <> ZyVector3d convert_from_zysd<ZyVector3d>(const ZySD& v, e_control_type type, std::string_view name)
{
    if (type == TYPE_VECTOR3D)
        return ZyVector3d(v[0].asReal(), v[1].asReal(), v[2].asReal());
    warnMismatch("Invalid ZyVector3d value for ", name, type, v);
    return ZyVector3d::zero;
}
template <> ZyQuaternion convert_from_zysd<ZyQuaternion>(const ZySD& v, e_control_type type, std::string_view name)
{
    if (type == TYPE_QUATERNION)
        return ZyQuaternion(v);
    warnMismatch("Invalid ZyQuaternion value for ", name, type, v);
    return ZyQuaternion();
}
template <> ZyRectBase<int> convert_from_zysd<ZyRectBase<int>>(const ZySD& v, e_control_type type, std::string_view name)
{
    if (type == TYPE_RECT)
        return ZyRectBase<int>(static_cast<int>(v[0].asInteger()), static_cast<int>(v[1].asInteger()),
                               static_cast<int>(v[2].asInteger()), static_cast<int>(v[3].asInteger()));
    warnMismatch("Invalid rect value for ", name, type, v);
    return ZyRectBase<int>();
}
template <> ZyColor4 convert_from_zysd<ZyColor4>(const ZySD& v, e_control_type type, std::string_view name)
{
    if (type != TYPE_COLOR4)
    {
        ZY_WARNS("ControlErrors") << "Control " << name << " not a color" << ZY_ENDL;
        return ZyColor4::white;
    }
    ZyColor4 color;
    color.setValue(v);
    static const char* const what[4] = {" red value out of range: ", " green value out of range: ",
                                        " blue value out of range: ", " alpha value out of range: "};
    for (int i = 0; i < 4; ++i)
    {
        if (color.mV[i] < 0.f || color.mV[i] > 1.f)
        {
            ZY_WARNS("Settings") << "Color " << name << what[i] << color << ZY_ENDL;
            break;
        }
    }
    return color;
}
template <> ZyColor3 convert_from_zysd<ZyColor3>(const ZySD& v, e_control_type type, std::string_view name)
{
    if (type == TYPE_COLOR3)
        return ZyColor3(v);
    warnMismatch("Invalid ZyColor3 value for ", name, type, v);
    return ZyColor3::white;
}
template <> ZySD convert_from_zysd<ZySD>(const ZySD& v, e_control_type, std::string_view) { return v; }

// ---------------------------------------------------------------------------------------------
// ZyControlGroup

ZySD& ZyControlGroup::profileCounts()
{
    static ZySD counts;
    return counts;
}

double& ZyControlGroup::profileStartTime()
{
    static double start = 0.0;
    return start;
}

ZyControlGroup::ZyControlGroup(const std::string& name)
    : ZyInstanceTracker<ZyControlGroup, std::string>(name), mSettingsProfile(std::getenv("ZY_SETTINGS_PROFILE") != nullptr)
{
}

ZyControlGroup::~ZyControlGroup() { cleanup(); }

void ZyControlGroup::cleanup()
{
    ZySD& counts = profileCounts();
    if (mSettingsProfile && counts.size() > 0)
    {
        std::string path = gDirUtilp->getExpandedFilename(ZY_PATH_LOGS, SETTINGS_PROFILE);
        std::FILE* out = ZyFile::fopen(path, "w");
        if (!out)
        {
            ZY_WARNS("SettingsProfile") << "Error opening " << SETTINGS_PROFILE << ZY_ENDL;
        }
        else
        {
            double elapsed = ZyTimer::getTotalSeconds() - profileStartTime();
            std::uint32_t run_seconds = elapsed > 0.0 ? static_cast<std::uint32_t>(elapsed) : 0;
            std::string header = zyformat("Runtime (seconds): %d\n\n No. accesses   Avg. accesses/sec  Name\n", run_seconds);
            if (std::fwrite(header.data(), 1, header.size(), out) < header.size())
            {
                ZY_WARNS("SettingsProfile") << "Failed to write settings profile header" << ZY_ENDL;
            }
            std::vector<std::pair<std::string, std::uint32_t>> list;
            for (auto it = counts.beginMap(); it != counts.endMap(); ++it)
                list.emplace_back(it->first, static_cast<std::uint32_t>(it->second.asInteger()));
            std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
            if (!list.empty() && run_seconds != 0)
            {
                for (const auto& [name, count] : list)
                {
                    std::uint32_t average = count / run_seconds;
                    if (average < 2)
                        continue;
                    std::string line = zyformat("%13d        %7d       %s", count, average, name.c_str()) + "\n";
                    if (std::fwrite(line.data(), 1, line.size(), out) < line.size())
                    {
                        ZY_WARNS("SettingsProfile") << "Failed to write settings profile" << ZY_ENDL;
                    }
                }
            }
            counts = ZySD();
            std::fclose(out);
        }
    }
    mControls.clear();
}

void ZyControlGroup::incrCount(std::string_view name)
{
    double& start = profileStartTime();
    if (start == 0.0)
        start = ZyTimer::getTotalSeconds();
    ZySD& counts = profileCounts();
    ZySD& entry = counts[name];
    entry = ZySD(entry.asInteger() + 1);
}

ZyControlVariablePtr ZyControlGroup::lookup(std::string_view name)
{
    if (mSettingsProfile)
        incrCount(name);
    auto found = mControls.find(name);
    return found == mControls.end() ? ZyControlVariablePtr() : found->second;
}

ZyControlVariablePtr ZyControlGroup::getControl(std::string_view name) { return lookup(name); }

bool ZyControlGroup::controlExists(std::string_view name) const { return mControls.find(name) != mControls.end(); }

ZyControlVariable* ZyControlGroup::declareControl(const std::string& name, e_control_type type, ZySD initial_value,
                                                  const std::string& comment, ZyControlVariable::ePersist persist,
                                                  bool hide_from_editor)
{
    ZyControlVariablePtr existing = lookup(name);
    if (!existing)
    {
        ZyControlVariablePtr control = new ZyControlVariable(name, type, std::move(initial_value), comment, persist,
                                                             hide_from_editor);
        mControls[name] = control;
        return control.get();
    }
    if (persist != ZyControlVariable::PERSIST_NEVER && existing->isType(type))
    {
        // A setting read from a file before its declaration takes the declared default and keeps
        // the value from the file.
        if (!existing->zysd_compare(existing->getDefault(), initial_value))
        {
            ZySD current = existing->getValue();
            existing->setDefaultValue(initial_value);
            existing->setValue(current, true);
        }
        return existing.get();
    }
    ZY_WARNS("Settings") << "Control named " << name << " already exists, ignoring new declaration." << ZY_ENDL;
    return existing.get();
}

ZyControlVariable* ZyControlGroup::declareU32(const std::string& name, std::uint32_t value, const std::string& comment,
                                              ZyControlVariable::ePersist persist)
{
    return declareControl(name, TYPE_U32, convert_to_zysd(value), comment, persist);
}
ZyControlVariable* ZyControlGroup::declareS32(const std::string& name, std::int32_t value, const std::string& comment,
                                              ZyControlVariable::ePersist persist)
{
    return declareControl(name, TYPE_S32, convert_to_zysd(value), comment, persist);
}
ZyControlVariable* ZyControlGroup::declareF32(const std::string& name, float value, const std::string& comment,
                                              ZyControlVariable::ePersist persist)
{
    return declareControl(name, TYPE_F32, convert_to_zysd(value), comment, persist);
}
ZyControlVariable* ZyControlGroup::declareBOOL(const std::string& name, bool value, const std::string& comment,
                                               ZyControlVariable::ePersist persist)
{
    return declareControl(name, TYPE_BOOLEAN, convert_to_zysd(value), comment, persist);
}
ZyControlVariable* ZyControlGroup::declareRect(const std::string& name, const ZyRectBase<int>& value,
                                               const std::string& comment, ZyControlVariable::ePersist persist)
{
    return declareControl(name, TYPE_RECT, convert_to_zysd(value), comment, persist);
}
ZyControlVariable* ZyControlGroup::declareZySD(const std::string& name, const ZySD& value, const std::string& comment,
                                               ZyControlVariable::ePersist persist)
{
    return declareControl(name, TYPE_ZYSD, value, comment, persist);
}

template <typename T> T ZyControlGroup::get(std::string_view name)
{
    ZyControlVariablePtr control = lookup(name);
    if (!control)
    {
        ZY_WARNS() << "Control " << name << " not found." << ZY_ENDL;
        if constexpr (std::is_same_v<T, ZyColor4>)
            return ZyColor4(0.f, 0.f, 0.f, 1.f);
        else if constexpr (std::is_same_v<T, ZyColor3>)
            return ZyColor3(0.f, 0.f, 0.f);
        else
            return T();
    }
    return convert_from_zysd<T>(control->getValue(), control->type(), name);
}

template <typename T> void ZyControlGroup::set(std::string_view name, const T& value)
{
    ZyControlVariablePtr control = lookup(name);
    if (control && control->isType(get_control_type<T>()))
    {
        control->setValue(convert_to_zysd<T>(value), true);
        return;
    }
    ZY_WARNS() << "Invalid control " << name << ZY_ENDL;
}

#define ZY_CONTROL_ACCESS(T)                                                                     \
    template T ZyControlGroup::get<T>(std::string_view);                                        \
    template void ZyControlGroup::set<T>(std::string_view, const T&);
ZY_CONTROL_ACCESS(std::uint32_t)
ZY_CONTROL_ACCESS(std::int32_t)
ZY_CONTROL_ACCESS(float)
ZY_CONTROL_ACCESS(bool)
ZY_CONTROL_ACCESS(std::string)
ZY_CONTROL_ACCESS(ZyVector3)
ZY_CONTROL_ACCESS(ZyVector3d)
ZY_CONTROL_ACCESS(ZyQuaternion)
ZY_CONTROL_ACCESS(ZyRectBase<int>)
ZY_CONTROL_ACCESS(ZyColor4)
ZY_CONTROL_ACCESS(ZyColor3)
ZY_CONTROL_ACCESS(ZySD)
#undef ZY_CONTROL_ACCESS

bool ZyControlGroup::getBOOL(std::string_view name) { return get<bool>(name); }
std::int32_t ZyControlGroup::getS32(std::string_view name) { return get<std::int32_t>(name); }
std::uint32_t ZyControlGroup::getU32(std::string_view name) { return get<std::uint32_t>(name); }
float ZyControlGroup::getF32(std::string_view name) { return get<float>(name); }
std::string ZyControlGroup::getString(std::string_view name) { return get<std::string>(name); }
ZyVector3 ZyControlGroup::getVector3(std::string_view name) { return get<ZyVector3>(name); }
ZyVector3d ZyControlGroup::getVector3d(std::string_view name) { return get<ZyVector3d>(name); }
ZyRectBase<int> ZyControlGroup::getRect(std::string_view name) { return get<ZyRectBase<int>>(name); }
ZyColor4 ZyControlGroup::getColor4(std::string_view name) { return get<ZyColor4>(name); }
ZyColor3 ZyControlGroup::getColor3(std::string_view name) { return get<ZyColor3>(name); }
ZySD ZyControlGroup::getZySD(std::string_view name) { return get<ZySD>(name); }

void ZyControlGroup::setBOOL(std::string_view name, bool value) { set<bool>(name, value); }
void ZyControlGroup::setS32(std::string_view name, std::int32_t value) { set<std::int32_t>(name, value); }
void ZyControlGroup::setU32(std::string_view name, std::uint32_t value) { set<std::uint32_t>(name, value); }
void ZyControlGroup::setF32(std::string_view name, float value) { set<float>(name, value); }
void ZyControlGroup::setString(std::string_view name, const std::string& value) { set<std::string>(name, value); }
void ZyControlGroup::setVector3(std::string_view name, const ZyVector3& value) { set<ZyVector3>(name, value); }
void ZyControlGroup::setVector3d(std::string_view name, const ZyVector3d& value) { set<ZyVector3d>(name, value); }
void ZyControlGroup::setRect(std::string_view name, const ZyRectBase<int>& value) { set<ZyRectBase<int>>(name, value); }
void ZyControlGroup::setZySD(std::string_view name, const ZySD& value) { set<ZySD>(name, value); }

std::string ZyControlGroup::typeEnumToString(e_control_type type)
{
    return type < TYPE_COUNT ? mTypeString[type] : std::string();
}

e_control_type ZyControlGroup::typeStringToEnum(const std::string& name)
{
    for (std::uint32_t i = 0; i < TYPE_COUNT; ++i)
        if (mTypeString[i] == name)
            return static_cast<e_control_type>(i);
    return TYPE_COUNT;
}

ZySD ZyControlGroup::asZySD(bool diffs_only)
{
    ZySD result = ZySD::emptyArray();
    for (auto& [name, control] : mControls)
    {
        if (!control || control->isType(TYPE_STRING))
            continue;
        if (diffs_only && control->isDefault())
            continue;
        result[name] = get<ZySD>(name);
    }
    return result;
}

void ZyControlGroup::applyToAll(ApplyFunctor* functor)
{
    for (auto& [name, control] : mControls)
        functor->apply(name, control.get());
}
