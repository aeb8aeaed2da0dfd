// Statistics: named handles of four kinds (counts, events, samples, block times) declared as
// static objects, fed with one call that writes the calling thread's current accumulator.
//   static ZyTrace::CountStatHandle<> sPackets("packets", "packets received");
//   ZyTrace::add(sPackets, 1);
//   static ZyTrace::SampleStatHandle<ZyUnits::F64Megabytes> sMemory("memory", "memory in use");
//   ZyTrace::sample(sMemory, ZyUnits::F64Kilobytes(2048.0));   // 2 MB
#pragma once

#include "zyinstancetracker.h"
#include "zytimer.h"
#include "zytraceaccumulators.h"
#include "zyunits.h"

#include <string>
#include <type_traits>

namespace ZyTrace
{
class StatBase
{
public:
    /// A null description is stored as the empty string.
    StatBase(const char* name, const char* description);
    virtual ~StatBase() = default;
    StatBase(const StatBase&) = delete;
    StatBase& operator=(const StatBase&) = delete;

    virtual const char* getUnitLabel() const { return ""; }
    const std::string& getName() const { return mName; }
    const std::string& getDescription() const { return mDescription; }

private:
    std::string mName;
    std::string mDescription;
};

/// A registered statistic of one accumulator kind; findable by name within its kind.
template <typename ACCUMULATOR>
class StatType : public StatBase, public ZyInstanceTracker<StatType<ACCUMULATOR>, std::string>
{
public:
    typedef ACCUMULATOR accumulator_t;
    typedef ZyInstanceTracker<StatType<ACCUMULATOR>, std::string> tracker_t;

    StatType(const char* name, const char* description)
        : StatBase(name, description), tracker_t(getName()),
          mAccumulatorIndex(AccumulatorBuffer<ACCUMULATOR>::allocateSlot())
    {
    }

    std::size_t getIndex() const { return mAccumulatorIndex; }
    static std::size_t getNumIndices() { return AccumulatorBuffer<ACCUMULATOR>::getNumIndices(); }

private:
    const std::size_t mAccumulatorIndex;
};

/// A block timer's slot seen as its self time or its call count.
template <> class StatType<TimeBlockAccumulator::SelfTimeFacet>
{
public:
    explicit StatType(const StatType<TimeBlockAccumulator>& timer) : mTimer(timer) {}
    std::size_t getIndex() const { return mTimer.getIndex(); }
    const StatType<TimeBlockAccumulator>& mTimer;
};
template <> class StatType<TimeBlockAccumulator::CallCountFacet>
{
public:
    explicit StatType(const StatType<TimeBlockAccumulator>& timer) : mTimer(timer) {}
    std::size_t getIndex() const { return mTimer.getIndex(); }
    const StatType<TimeBlockAccumulator>& mTimer;
};

namespace detail
{
template <typename T> struct UnitOf
{
    static constexpr const char* label() { return ""; }
};
template <typename S, typename U> struct UnitOf<ZyUnit<S, U>>
{
    static constexpr const char* label() { return U::label; }
};
template <typename S, typename U> struct UnitOf<ZyUnitImplicit<S, U>>
{
    static constexpr const char* label() { return U::label; }
};

template <typename T> constexpr bool isUnit = !std::is_arithmetic_v<T>;

/// A value given to a statistic of type T, converted to T's unit and then to a double.
template <typename T, typename V> double toStatValue(const V& value)
{
    if constexpr (isUnit<T>)
    {
        if constexpr (isUnit<V>)
            return double(T(value).value());
        else
            return double(value);
    }
    else if constexpr (isUnit<V>)
    {
        return double(value.value());
    }
    else
    {
        return double(value);
    }
}
} // namespace detail

template <typename T = double> class CountStatHandle : public StatType<CountAccumulator>
{
public:
    typedef T value_t;
    CountStatHandle(const char* name, const char* description = nullptr) : StatType(name, description) {}
    const char* getUnitLabel() const override { return detail::UnitOf<T>::label(); }
};

template <typename T = double> class EventStatHandle : public StatType<EventAccumulator>
{
public:
    typedef T value_t;
    EventStatHandle(const char* name, const char* description = nullptr) : StatType(name, description) {}
    const char* getUnitLabel() const override { return detail::UnitOf<T>::label(); }
};

template <typename T = double> class SampleStatHandle : public StatType<SampleAccumulator>
{
public:
    typedef T value_t;
    SampleStatHandle(const char* name, const char* description = nullptr) : StatType(name, description) {}
    const char* getUnitLabel() const override { return detail::UnitOf<T>::label(); }
};

/// "auto_name_N" for statistics that need no chosen name.
std::string make_auto_stat_name();

template <typename T = double> class DCCountStatHandle : public CountStatHandle<T>
{
public:
    DCCountStatHandle() : CountStatHandle<T>(make_auto_stat_name().c_str(), "") {}
};

template <typename T = double> class DCEventStatHandle : public EventStatHandle<T>
{
public:
    DCEventStatHandle() : EventStatHandle<T>(make_auto_stat_name().c_str(), "") {}
};

template <typename T, typename V> void add(CountStatHandle<T>& handle, const V& value)
{
    AccumulatorBuffer<CountAccumulator>::current(handle.getIndex()).add(detail::toStatValue<T>(value));
}

template <typename T, typename V> void record(EventStatHandle<T>& handle, const V& value)
{
    AccumulatorBuffer<EventAccumulator>::current(handle.getIndex()).record(detail::toStatValue<T>(value));
}

/// Records the value at the current time; a bool is recorded as 0 or 1.
template <typename T, typename V> void sample(SampleStatHandle<T>& handle, const V& value)
{
    AccumulatorBuffer<SampleAccumulator>::current(handle.getIndex())
        .sample(detail::toStatValue<T>(value), ZyTimer::getTotalSeconds());
}
} // namespace ZyTrace
