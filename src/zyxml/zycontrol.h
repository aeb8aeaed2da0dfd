// Typed, persisted settings: one named setting with its value stack and signals
// (ZyControlVariable), and the named groups that declare, find, read, write and persist them
// (ZyControlGroup, with gSavedSettings and the other application groups).
#pragma once

#include "zyinstancetracker.h"
#include "zypointer.h"
#include "zyrefcount.h"
#include "zysd.h"

#include <boost/signals2.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class ZyVector3;
class ZyVector3d;
class ZyColor4;
class ZyColor3;
class ZyQuaternion;
template <typename Type> class ZyRectBase;

enum e_control_type : std::uint32_t
{
    TYPE_U32 = 0,
    TYPE_S32,
    TYPE_F32,
    TYPE_BOOLEAN,
    TYPE_STRING,
    TYPE_VECTOR3,
    TYPE_VECTOR3D,
    TYPE_QUATERNION,
    TYPE_RECT,
    TYPE_COLOR4,
    TYPE_COLOR3,
    TYPE_ZYSD,
    TYPE_COUNT
};

/// Every slot is called in order; the result is the AND of their results (true with no slot).
struct boost_boolean_combiner
{
    typedef bool result_type;
    template <typename InputIterator> bool operator()(InputIterator first, InputIterator last) const
    {
        bool result = true;
        for (; first != last; ++first)
            result = *first && result;
        return result;
    }
};

class ZyControlVariable : public ZyRefCount
{
public:
    enum ePersist : std::uint32_t
    {
        PERSIST_NEVER = 0,
        PERSIST_NON_DEFAULT = 1,
        PERSIST_ALWAYS = 2,
    };

    typedef boost::signals2::signal<void(ZyControlVariable*, const ZySD&, const ZySD&), boost::signals2::optional_last_value<void>, int>
        commit_signal_t;
    typedef boost::signals2::signal<bool(ZyControlVariable*, const ZySD&), boost_boolean_combiner, int> validate_signal_t;

    ZyControlVariable(const std::string& name, e_control_type type, ZySD initial, const std::string& comment,
                      ePersist persist = PERSIST_NON_DEFAULT, bool hide_from_editor = false);
    ~ZyControlVariable() override;

    const std::string& getName() const { return mName; }
    const std::string& getComment() const { return mComment; }
    void setComment(const std::string& comment) { mComment = comment; }
    e_control_type type() const { return mType; }
    bool isType(e_control_type tp) const { return tp == mType; }

    const ZySD& getValue() const { return mValues.back(); }
    const ZySD& getDefault() const { return mValues.front(); }
    const ZySD& getSaveValue() const { return mValues.size() >= 2 ? mValues[1] : mValues[0]; }
    bool isDefault() const { return mValues.size() == 1; }
    bool isPersisted() const { return mPersist != PERSIST_NEVER; }
    ePersist getPersist() const { return mPersist; }
    void setPersist(ePersist persist) { mPersist = persist; }
    bool isHiddenFromEditor() const { return mHideFromEditor; }
    void setHiddenFromEditor(bool hide) { mHideFromEditor = hide; }
    /// How many values the stack holds: 1 default only, 2 with a saved value, 3 with an override.
    std::size_t stackDepth() const { return mValues.size(); }

    commit_signal_t* getCommitSignal() { return &mCommitSignal; }
    validate_signal_t* getValidateSignal() { return &mValidateSignal; }

    /// Sets the value, as the saved value or as an unsaved override; a vetoed value is dropped.
    void setValue(const ZySD& value, bool saved_value = true);
    /// Replaces the default and drops any saved value or override.
    void setDefaultValue(const ZySD& value);
    void resetToDefault(bool fire_signal = false);
    bool shouldSave(bool nondefault_only) const;

    /// Equality of two values under this setting's type.
    bool zysd_compare(const ZySD& a, const ZySD& b) const;
    /// The normalised form of a proposed value.
    ZySD getComparableValue(const ZySD& value) const;

private:
    std::string mName;
    std::string mComment;
    e_control_type mType;
    ePersist mPersist;
    bool mHideFromEditor;
    std::vector<ZySD> mValues;
    commit_signal_t mCommitSignal;
    validate_signal_t mValidateSignal;
};

typedef ZyPointer<ZyControlVariable> ZyControlVariablePtr;

class ZyControlGroup : public ZyInstanceTracker<ZyControlGroup, std::string>
{
public:
    static const std::string mTypeString[TYPE_COUNT];

    /// Visits every setting of a group.
    class ApplyFunctor
    {
    public:
        virtual ~ApplyFunctor() = default;
        virtual void apply(const std::string& name, ZyControlVariable* control) = 0;
    };

    explicit ZyControlGroup(const std::string& name);
    ~ZyControlGroup() override;

    /// Writes the lookup report when profiling, then drops every setting.
    void cleanup();

    ZyControlVariablePtr getControl(std::string_view name);
    bool controlExists(std::string_view name) const;

    ZyControlVariable* declareControl(const std::string& name, e_control_type type, ZySD initial_value,
                                      const std::string& comment, ZyControlVariable::ePersist persist,
                                      bool hide_from_editor = false);
    ZyControlVariable* declareU32(const std::string& name, std::uint32_t value, const std::string& comment,
                                  ZyControlVariable::ePersist persist = ZyControlVariable::PERSIST_NON_DEFAULT);
    ZyControlVariable* declareS32(const std::string& name, std::int32_t value, const std::string& comment,
                                  ZyControlVariable::ePersist persist = ZyControlVariable::PERSIST_NON_DEFAULT);
    ZyControlVariable* declareF32(const std::string& name, float value, const std::string& comment,
                                  ZyControlVariable::ePersist persist = ZyControlVariable::PERSIST_NON_DEFAULT);
    ZyControlVariable* declareBOOL(const std::string& name, bool value, const std::string& comment,
                                   ZyControlVariable::ePersist persist = ZyControlVariable::PERSIST_NON_DEFAULT);
    ZyControlVariable* declareRect(const std::string& name, const ZyRectBase<int>& value, const std::string& comment,
                                   ZyControlVariable::ePersist persist = ZyControlVariable::PERSIST_NON_DEFAULT);
    ZyControlVariable* declareZySD(const std::string& name, const ZySD& value, const std::string& comment,
                                   ZyControlVariable::ePersist persist = ZyControlVariable::PERSIST_NON_DEFAULT);

    template <typename T> T get(std::string_view name);
    template <typename T> void set(std::string_view name, const T& value);

    bool getBOOL(std::string_view name);
    std::int32_t getS32(std::string_view name);
    std::uint32_t getU32(std::string_view name);
    float getF32(std::string_view name);
    std::string getString(std::string_view name);
    ZyVector3 getVector3(std::string_view name);
    ZyVector3d getVector3d(std::string_view name);
    ZyRectBase<int> getRect(std::string_view name);
    ZyColor4 getColor4(std::string_view name);
    ZyColor3 getColor3(std::string_view name);
    ZySD getZySD(std::string_view name);

    void setBOOL(std::string_view name, bool value);
    void setS32(std::string_view name, std::int32_t value);
    void setU32(std::string_view name, std::uint32_t value);
    void setF32(std::string_view name, float value);
    void setString(std::string_view name, const std::string& value);
    void setVector3(std::string_view name, const ZyVector3& value);
    void setVector3d(std::string_view name, const ZyVector3d& value);
    void setRect(std::string_view name, const ZyRectBase<int>& value);
    void setZySD(std::string_view name, const ZySD& value);

    static std::string typeEnumToString(e_control_type type);
    /// The type of a type name, matched exactly; TYPE_COUNT when it names none.
    static e_control_type typeStringToEnum(const std::string& name);

    /// Current values of the non-String settings (only those off their defaults when asked).
    ZySD asZySD(bool diffs_only);
    void applyToAll(ApplyFunctor* functor);
    void incrCount(std::string_view name);
    bool isProfiling() const { return mSettingsProfile; }

    /// Writes the settings to a file; the number written, 0 on failure.
    [[nodiscard]] std::uint32_t saveToFile(const std::string& filename, bool nondefault_only);
    /// Reads a settings file; the number of records processed, 0 on failure.
    std::uint32_t loadFromFile(const std::string& filename, bool set_default_values = false, bool save_values = true);
    std::uint32_t loadFromFileLegacy(const std::string& filename, bool require_declaration = true,
                                     e_control_type declare_as = TYPE_STRING);

    /// The lookup counts shared by every group (tests reset them).
    static ZySD& profileCounts();
    static double& profileStartTime();

private:
    ZyControlVariablePtr lookup(std::string_view name);

    std::map<std::string, ZyControlVariablePtr, std::less<>> mControls;
    bool mSettingsProfile = false;
};

template <typename T> e_control_type get_control_type();
template <typename T> ZySD convert_to_zysd(const T& value);
template <typename T> T convert_from_zysd(const ZySD& value, e_control_type type, std::string_view name);

// Every value type of a setting has its conversions, defined beside the group.
#define ZY_CONTROL_VALUE_TYPE(T)                                                                \
    template <> e_control_type get_control_type<T>();                                           \
    template <> ZySD convert_to_zysd<T>(const T& value);                                        \
    template <> T convert_from_zysd<T>(const ZySD& value, e_control_type type, std::string_view name);
ZY_CONTROL_VALUE_TYPE(std::uint32_t)
ZY_CONTROL_VALUE_TYPE(std::int32_t)
ZY_CONTROL_VALUE_TYPE(float)
ZY_CONTROL_VALUE_TYPE(bool)
ZY_CONTROL_VALUE_TYPE(std::string)
ZY_CONTROL_VALUE_TYPE(ZyVector3)
ZY_CONTROL_VALUE_TYPE(ZyVector3d)
ZY_CONTROL_VALUE_TYPE(ZyQuaternion)
ZY_CONTROL_VALUE_TYPE(ZyRectBase<int>)
ZY_CONTROL_VALUE_TYPE(ZyColor4)
ZY_CONTROL_VALUE_TYPE(ZyColor3)
ZY_CONTROL_VALUE_TYPE(ZySD)
#undef ZY_CONTROL_VALUE_TYPE

extern ZyControlGroup gSavedSettings;
extern ZyControlGroup gSavedPerAccountSettings;
extern ZyControlGroup gCrashSettings;
extern ZyControlGroup gWarningSettings;
