// ZyScalarCond: a value guarded by a fiber-aware mutex, with waits until it changes.
#pragma once

#include <boost/fiber/condition_variable.hpp>
#include <boost/fiber/mutex.hpp>

#include <chrono>
#include <mutex>

template <typename T> class ZyScalarCond
{
public:
    ZyScalarCond() = default;
    explicit ZyScalarCond(const T& value) : mValue(value) {}

    /// Stores the value and wakes every waiter.
    void set(const T& value)
    {
        {
            std::lock_guard<boost::fibers::mutex> lock(mMutex);
            mValue = value;
        }
        mCond.notify_all();
    }

    T get() const
    {
        std::lock_guard<boost::fibers::mutex> lock(mMutex);
        return mValue;
    }

    /// Waits until the value differs from `value` or `seconds` have passed; true when it differs.
    [[nodiscard]] bool wait_for_unequal(std::chrono::seconds seconds, const T& value)
    {
        std::unique_lock<boost::fibers::mutex> lock(mMutex);
        return mCond.wait_for(lock, seconds, [this, &value] { return !(mValue == value); });
    }

private:
    mutable boost::fibers::mutex mMutex;
    boost::fibers::condition_variable mCond;
    T mValue{};
};
