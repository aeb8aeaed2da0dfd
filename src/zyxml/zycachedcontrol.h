// A handle that keeps one setting's value converted to its value type and follows every change
// through the setting's commit signal, so hot code reads it without a lookup by name.
#pragma once

#include "zycontrol.h"
#include "zyerror.h"

#include <string>

template <typename T>
class ZyControlCache : public ZyRefCount, public ZyInstanceTracker<ZyControlCache<T>, std::string>
{
    typedef ZyInstanceTracker<ZyControlCache<T>, std::string> tracker_t;

public:
    ZyControlCache(ZyControlGroup& group, const std::string& name, const T& default_value, const std::string& comment)
        : tracker_t(name)
    {
        if (!group.controlExists(name))
        {
            if (!declareTypedControl(group, name, default_value, comment))
            {
                ZY_ERRS() << "The control could not be created!!!" << ZY_ENDL;
            }
        }
        bindToControl(group, name);
    }

    ZyControlCache(ZyControlGroup& group, const std::string& name) : tracker_t(name)
    {
        if (!group.controlExists(name))
        {
            ZY_ERRS() << "Control named " << name << "not found." << ZY_ENDL;
        }
        bindToControl(group, name);
    }

    const T& getValue() const { return mCachedValue; }

private:
    bool declareTypedControl(ZyControlGroup& group, const std::string& name, const T& default_value,
                             const std::string& comment)
    {
        e_control_type type = get_control_type<T>();
        ZySD value = convert_to_zysd<T>(default_value);
        if (type >= TYPE_COUNT)
            return false;
        group.declareControl(name, type, value, comment, ZyControlVariable::PERSIST_NEVER, false);
        return true;
    }

    void bindToControl(ZyControlGroup& group, const std::string& name)
    {
        ZyControlVariablePtr control = group.getControl(name);
        if (!control)
            return;
        mType = control->type();
        mCachedValue = convert_from_zysd<T>(control->getValue(), mType, name);
        mConnection = control->getCommitSignal()->connect(
            0, [this](ZyControlVariable*, const ZySD& new_value, const ZySD&) { handleValueChange(new_value); });
    }

    bool handleValueChange(const ZySD& new_value)
    {
        mCachedValue = convert_from_zysd<T>(new_value, mType, "");
        return true;
    }

    T mCachedValue{};
    e_control_type mType = TYPE_COUNT;
    boost::signals2::scoped_connection mConnection;
};

template <typename T> class ZyCachedControl
{
public:
    ZyCachedControl(ZyControlGroup& group, const std::string& name, const T& default_value,
                    const std::string& comment = "Declared In Code")
    {
        mCachedControlPtr = ZyControlCache<T>::getInstance(name).get();
        if (!mCachedControlPtr)
            mCachedControlPtr = new ZyControlCache<T>(group, name, default_value, comment);
    }

    ZyCachedControl(ZyControlGroup& group, const std::string& name)
    {
        mCachedControlPtr = ZyControlCache<T>::getInstance(name).get();
        if (!mCachedControlPtr)
            mCachedControlPtr = new ZyControlCache<T>(group, name);
    }

    operator const T&() const { return mCachedControlPtr->getValue(); }
    const T& operator()() const { return mCachedControlPtr->getValue(); }

private:
    ZyPointer<ZyControlCache<T>> mCachedControlPtr;
};
