// ZySD: the value handle, its use-counted implementations and the conversion table.
#include "zysd.h"

#include "zybase64.h"
#include "zystring.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <tuple>

namespace zysd
{
std::uint64_t sZySDAllocationCount = 0;
std::int64_t sZySDNetObjects = 0;
} // namespace zysd

std::uint64_t ZySD::Impl::sAllocationCount = 0;
std::uint64_t ZySD::Impl::sOutstandingCount = 0;

namespace
{
// Real to 32-bit integer: truncation toward zero; NaN gives 0 and anything outside the 32-bit
// range (infinities included) gives the lowest integer, a defined result in place of the
// undefined behaviour of a plain cast.
ZySD::Integer realToInteger(double value, ZySD::Integer ifNaN)
{
    if (std::isnan(value))
        return ifNaN;
    if (value >= -2147483648.0 && value < 2147483648.0)
        return static_cast<ZySD::Integer>(value);
    return INT_MIN;
}

// The whole string must be one number (no trailing characters, not even blanks), else 0.
double stringToReal(const std::string& text)
{
    std::istringstream in(text);
    double value = 0.0;
    in >> value;
    if (in.fail())
        return 0.0;
    if (in.peek() != std::char_traits<char>::eof())
        return 0.0;
    return value;
}

std::string formatInteger(ZySD::Integer value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    return buffer;
}

std::string formatReal(const char* format, double value)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

const ZySD::Binary& emptyBinary()
{
    static const ZySD::Binary empty;
    return empty;
}

const std::string& emptyString()
{
    static const std::string empty;
    return empty;
}

const ZySD::map_t& emptyMapData()
{
    static const ZySD::map_t empty;
    return empty;
}

const ZySD::array_t& emptyArrayData()
{
    static const ZySD::array_t empty;
    return empty;
}

// Implementation of one scalar type: stores the value and overwrites it in place when the
// holder is its only user.
template <ZySD::Type T, typename Data, typename Arg = const Data&> class ImplBase : public ZySD::Impl
{
public:
    explicit ImplBase(const Data& value) : mValue(value) {}
    explicit ImplBase(Data&& value) : mValue(std::move(value)) {}

    ZySD::Type type() const override { return T; }

    using ZySD::Impl::assign;
    void assign(Impl*& var, Arg value) override
    {
        if (mUseCount <= 1)
            mValue = value;
        else
            ZySD::Impl::assign(var, value);
    }

protected:
    Data mValue;
};

// Scalars whose stored value may be moved in.
template <ZySD::Type T, typename Data> class ImplMovable : public ImplBase<T, Data>
{
public:
    using ImplBase<T, Data>::ImplBase;
    using ImplBase<T, Data>::assign;
    void assign(ZySD::Impl*& var, Data&& value) override
    {
        if (this->mUseCount <= 1)
            this->mValue = std::move(value);
        else
            ZySD::Impl::assign(var, std::move(value));
    }
};

class ImplBoolean : public ImplBase<ZySD::TypeBoolean, bool, bool>
{
public:
    using ImplBase::ImplBase;
    bool asBoolean() const override { return mValue; }
    ZySD::Integer asInteger() const override { return mValue ? 1 : 0; }
    double asReal() const override { return mValue ? 1.0 : 0.0; }
    std::string asString() const override { return mValue ? "true" : ""; }
    std::string asXMLRPCValue() const override
    {
        return mValue ? "<boolean>1</boolean>" : "<boolean>0</boolean>";
    }
};

class ImplInteger : public ImplBase<ZySD::TypeInteger, ZySD::Integer, ZySD::Integer>
{
public:
    using ImplBase::ImplBase;
    bool asBoolean() const override { return mValue != 0; }
    ZySD::Integer asInteger() const override { return mValue; }
    double asReal() const override { return mValue; }
    std::string asString() const override { return formatInteger(mValue); }
    std::string asXMLRPCValue() const override { return "<int>" + formatInteger(mValue) + "</int>"; }
};

class ImplReal : public ImplBase<ZySD::TypeReal, double, double>
{
public:
    using ImplBase::ImplBase;
    bool asBoolean() const override { return mValue != 0.0 && !std::isnan(mValue); }
    ZySD::Integer asInteger() const override { return realToInteger(mValue, 0); }
    double asReal() const override { return mValue; }
    std::string asString() const override { return formatReal("%lg", mValue); }
    std::string asXMLRPCValue() const override
    {
        return "<double>" + formatReal("%f", mValue) + "</double>";
    }
};

class ImplString : public ImplMovable<ZySD::TypeString, std::string>
{
public:
    using ImplMovable::ImplMovable;
    using ImplMovable::assign;
    void assign(Impl*& var, const char* value) override
    {
        if (mUseCount <= 1)
            mValue = value ? value : "";
        else
            ZySD::Impl::assign(var, value);
    }
    bool asBoolean() const override { return !mValue.empty(); }
    ZySD::Integer asInteger() const override { return realToInteger(stringToReal(mValue), INT_MIN); }
    double asReal() const override { return stringToReal(mValue); }
    std::string asString() const override { return mValue; }
    ZyUUID asUUID() const override
    {
        ZyUUID id;
        (void)id.set(mValue, false); // a bad text leaves the null UUID
        return id;
    }
    ZyDate asDate() const override
    {
        ZyDate date;
        (void)date.fromString(mValue); // a bad text leaves the epoch
        return date;
    }
    ZyURI asURI() const override { return ZyURI(mValue); }
    const std::string& asStringRef() const override { return mValue; }
    int size() const override { return static_cast<int>(mValue.size()); }
    std::string asXMLRPCValue() const override
    {
        return "<string>" + ZyStringFn::xml_encode(mValue, false) + "</string>";
    }
};

class ImplUUID : public ImplMovable<ZySD::TypeUUID, ZyUUID>
{
public:
    using ImplMovable::ImplMovable;
    std::string asString() const override { return mValue.asString(); }
    ZyUUID asUUID() const override { return mValue; }
    std::string asXMLRPCValue() const override { return "<string>" + mValue.asString() + "</string>"; }
};

class ImplDate : public ImplMovable<ZySD::TypeDate, ZyDate>
{
public:
    using ImplMovable::ImplMovable;
    ZySD::Integer asInteger() const override { return realToInteger(mValue.secondsSinceEpoch(), INT_MIN); }
    double asReal() const override { return mValue.secondsSinceEpoch(); }
    std::string asString() const override { return mValue.asString(); }
    ZyDate asDate() const override { return mValue; }
    std::string asXMLRPCValue() const override
    {
        return "<dateTime.iso8601>" + mValue.toHTTPDateString("%FT%T") + "</dateTime.iso8601>";
    }
};

class ImplURI : public ImplMovable<ZySD::TypeURI, ZyURI>
{
public:
    using ImplMovable::ImplMovable;
    std::string asString() const override { return mValue.asString(); }
    ZyURI asURI() const override { return mValue; }
    std::string asXMLRPCValue() const override
    {
        return "<string>" + ZyStringFn::xml_encode(mValue.asString(), false) + "</string>";
    }
};

class ImplBinary : public ImplMovable<ZySD::TypeBinary, ZySD::Binary>
{
public:
    using ImplMovable::ImplMovable;
    const ZySD::Binary& asBinary() const override { return mValue; }
    std::string asXMLRPCValue() const override
    {
        return "<base64>" + ZyBase64::encode(mValue.data(), mValue.size()) + "</base64>";
    }
};

void writeStats(const int typeCounts[], const int sharedCounts[])
{
    for (int type = ZySD::TypeUndefined; type <= ZySD::TypeArray; ++type)
        std::cout << ZySD::typeString(static_cast<ZySD::Type>(type)) << " type " << typeCounts[type]
                  << " objects, " << sharedCounts[type] << " shared" << std::endl;
}

} // namespace

class ZySD::ImplMap : public ZySD::Impl
{
public:
    ImplMap() = default;
    explicit ImplMap(const map_t& data) : mData(data) {}

    ImplMap& makeMap(Impl*& var) override
    {
        if (mUseCount <= 1)
            return *this;
        // Shared: this holder gets its own copy whose members share the old members.
        auto* copy = new ImplMap(mData);
        reset(var, copy);
        return *copy;
    }
    Type type() const override { return TypeMap; }
    bool asBoolean() const override { return !mData.empty(); }

    bool has(std::string_view key) const override { return mData.find(key) != mData.end(); }
    ZySD get(std::string_view key) const override
    {
        auto it = mData.find(key);
        return it == mData.end() ? ZySD() : it->second;
    }
    ZySD getKeys() const override
    {
        ZySD keys = ZySD::emptyArray();
        for (const auto& [key, value] : mData)
            keys.append(key);
        return keys;
    }
    void erase(const String& key) override { mData.erase(key); }
    const ZySD& ref(std::string_view key) const override
    {
        auto it = mData.find(key);
        return it == mData.end() ? undef() : it->second;
    }
    ZySD& ref(std::string_view key)
    {
        auto it = place(key);
        if (it == mData.end() || it->first != key)
            it = mData.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
        return it->second;
    }
    void insert(std::string_view key, const ZySD& value)
    {
        auto it = place(key);
        if (it == mData.end() || it->first != key)
            mData.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(value));
    }
    int size() const override { return static_cast<int>(mData.size()); }

    map_t& members() { return mData; }

    map_const_iterator beginMap() const override { return mData.begin(); }
    map_const_iterator endMap() const override { return mData.end(); }
    map_iterator beginMap() { return mData.begin(); }
    map_iterator endMap() { return mData.end(); }

    std::string asXMLRPCValue() const override
    {
        std::string text = "<struct>";
        for (const auto& [key, value] : mData)
            text += "<member><name>" + ZyStringFn::xml_encode(key, false) + "</name>" +
                    value.asXMLRPCValue() + "</member>";
        return text + "</struct>";
    }

    void dumpStats() const override
    {
        std::cout << "Map size: " << mData.size() << std::endl;
        std::cout << "ZySD Net Objects: " << zysd::sZySDNetObjects << std::endl;
        std::cout << "ZySD allocations: " << zysd::sZySDAllocationCount << std::endl;
        std::cout << "ZySD::Impl Net Objects: " << sOutstandingCount << std::endl;
        std::cout << "ZySD::Impl allocations: " << sAllocationCount << std::endl;
        Impl::dumpStats();
    }
    void calcStats(int typeCounts[], int sharedCounts[]) const override
    {
        for (const auto& [key, value] : mData)
            value.calcStats(typeCounts, sharedCounts);
        Impl::calcStats(typeCounts, sharedCounts);
    }

private:
    // Where the key belongs (its member, or the member after it). Every reader fills maps in key
    // order, so a key past the last one goes straight to the end without a search.
    map_iterator place(std::string_view key)
    {
        if (mData.empty() || mData.key_comp()(std::prev(mData.end())->first, key))
            return mData.end();
        return mData.lower_bound(key);
    }

    map_t mData;
};

class ZySD::ImplArray : public ZySD::Impl
{
public:
    ImplArray() = default;
    explicit ImplArray(const array_t& data) : mData(data) {}
    // Elements are released last first, as a map releases its members (greatest key first): the
    // block cache hands blocks out in the reverse order of their release, so a document built
    // like the one just dropped gets its blocks in the same order, and its layout in memory
    // stays that of the first document instead of being shuffled by every rebuild.
    ~ImplArray() override
    {
        while (!mData.empty())
            mData.pop_back();
    }

    ImplArray& makeArray(Impl*& var) override
    {
        if (mUseCount <= 1)
            return *this;
        auto* copy = new ImplArray(mData);
        reset(var, copy);
        return *copy;
    }
    Type type() const override { return TypeArray; }
    bool asBoolean() const override { return !mData.empty(); }

    int size() const override { return static_cast<int>(mData.size()); }
    ZySD get(Integer index) const override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= mData.size())
            return ZySD();
        return mData[index];
    }
    void erase(Integer index) override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= mData.size())
            return;
        mData.erase(mData.begin() + index);
    }
    const ZySD& ref(Integer index) const override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= mData.size())
            return undef();
        return mData[index];
    }
    ZySD& ref(std::size_t index)
    {
        if (index >= mData.size())
            mData.resize(index + 1);
        return mData[index];
    }
    void set(Integer index, const ZySD& value)
    {
        if (index < 0)
            return;
        ref(static_cast<std::size_t>(index)) = value;
    }
    void insert(Integer index, const ZySD& value)
    {
        if (index < 0)
            return;
        if (static_cast<std::size_t>(index) > mData.size())
            mData.resize(index);
        mData.insert(mData.begin() + index, value);
    }
    ZySD& append(const ZySD& value)
    {
        mData.push_back(value);
        return mData.back();
    }

    array_t& elements() { return mData; }

    array_const_iterator beginArray() const override { return mData.begin(); }
    array_const_iterator endArray() const override { return mData.end(); }
    array_iterator beginArray() { return mData.begin(); }
    array_iterator endArray() { return mData.end(); }
    reverse_array_iterator rbeginArray() { return mData.rbegin(); }
    reverse_array_iterator rendArray() { return mData.rend(); }

    std::string asXMLRPCValue() const override
    {
        std::string text = "<array><data>";
        for (const ZySD& element : mData)
            text += element.asXMLRPCValue();
        return text + "</data></array>";
    }

    void calcStats(int typeCounts[], int sharedCounts[]) const override
    {
        for (const ZySD& element : mData)
            element.calcStats(typeCounts, sharedCounts);
        Impl::calcStats(typeCounts, sharedCounts);
    }

private:
    array_t mData;
};

// ---------------------------------------------------------------------------------------------
// ZySD::Impl

namespace
{
// Freed small blocks (implementations, map nodes) are kept per thread and per size class, so
// that building and dropping a document costs a list push and pop per block. Every block is
// still its own heap block (a leaked implementation stays visible to leak checkers), a cached
// block is poisoned for the address sanitizer, and each class keeps at most kCachedBytes of
// blocks (a 1 MiB document with its maps needs about 40,000 blocks of the map node's class).
//
// The per-thread lists are plain data, reached without the guard that a thread-local object
// with a destructor costs on every access; a separate object, made on a thread's first block
// allocation from the heap, empties them when the thread ends and only then gives the lists
// room. A thread that has not made that object yet (one that only frees, or the main thread
// during static destruction, when a thread-local destructor registered now would never run)
// frees straight to the heap.
constexpr std::size_t kCachedBytes = 3u << 20;

struct ThreadBlocksDrain
{
    ~ThreadBlocksDrain()
    {
        using namespace zysd::blocks;
        tBlocks.gone = true;
        for (std::size_t cls = 0; cls < kClasses; ++cls)
        {
            tBlocks.room[cls] = 0;
            while (FreeNode* node = tBlocks.head[cls])
            {
                ZY_BLOCK_UNPOISON(node, sizeof(FreeNode));
                tBlocks.head[cls] = node->next;
                ::operator delete(node);
            }
        }
    }
};

void setDrain()
{
    static thread_local ThreadBlocksDrain drain;
    (void)drain;
    using namespace zysd::blocks;
    tBlocks.drainSet = true;
    for (std::size_t cls = 0; cls < kClasses; ++cls)
        tBlocks.room[cls] = static_cast<std::uint32_t>(kCachedBytes / classSize(cls));
}
} // namespace

constinit thread_local zysd::blocks::ThreadBlocks zysd::blocks::tBlocks = {};

void* zysd::blocks::allocateSlow(std::size_t size)
{
    if (size > kLargest)
        return ::operator new(size);
    if (!tBlocks.drainSet && !tBlocks.gone)
        setDrain();
    // Always the whole size class: the block may be freed into another thread's cache.
    return ::operator new(classSize(classOf(size)));
}

ZySD::Impl& ZySD::Impl::sharedUndefined()
{
    // Never attached to a value, so its use count never reaches a release.
    static Impl* const sUndefined = new Impl;
    return *sUndefined;
}

const ZySD& ZySD::Impl::undef()
{
    static const ZySD* const sUndef = new ZySD;
    return *sUndef;
}

void ZySD::Impl::reset(Impl*& var, Impl* impl)
{
    take(impl);
    Impl* old = var;
    var = impl;
    release(old);
}

ZySD::ImplMap& ZySD::Impl::makeMap(Impl*& var)
{
    auto* map = new ImplMap;
    reset(var, map);
    return *map;
}

ZySD::ImplArray& ZySD::Impl::makeArray(Impl*& var)
{
    auto* array = new ImplArray;
    reset(var, array);
    return *array;
}

void ZySD::Impl::assign(Impl*& var, Boolean value) { reset(var, new ImplBoolean(value)); }
void ZySD::Impl::assign(Impl*& var, Integer value) { reset(var, new ImplInteger(value)); }
void ZySD::Impl::assign(Impl*& var, Real value) { reset(var, new ImplReal(value)); }
void ZySD::Impl::assign(Impl*& var, const char* value)
{
    reset(var, new ImplString(std::string(value ? value : "")));
}
void ZySD::Impl::assign(Impl*& var, const String& value) { reset(var, new ImplString(value)); }
void ZySD::Impl::assign(Impl*& var, const UUID& value) { reset(var, new ImplUUID(value)); }
void ZySD::Impl::assign(Impl*& var, const Date& value) { reset(var, new ImplDate(value)); }
void ZySD::Impl::assign(Impl*& var, const URI& value) { reset(var, new ImplURI(value)); }
void ZySD::Impl::assign(Impl*& var, const Binary& value) { reset(var, new ImplBinary(value)); }
void ZySD::Impl::assign(Impl*& var, String&& value) { reset(var, new ImplString(std::move(value))); }
void ZySD::Impl::assign(Impl*& var, UUID&& value) { reset(var, new ImplUUID(std::move(value))); }
void ZySD::Impl::assign(Impl*& var, Date&& value) { reset(var, new ImplDate(std::move(value))); }
void ZySD::Impl::assign(Impl*& var, URI&& value) { reset(var, new ImplURI(std::move(value))); }
void ZySD::Impl::assign(Impl*& var, Binary&& value) { reset(var, new ImplBinary(std::move(value))); }

ZySD::Date ZySD::Impl::asDate() const
{
    return Date();
}

const ZySD::Binary& ZySD::Impl::asBinary() const
{
    return emptyBinary();
}

const ZySD::String& ZySD::Impl::asStringRef() const
{
    return emptyString();
}

ZySD::map_const_iterator ZySD::Impl::beginMap() const
{
    return emptyMapData().end();
}

ZySD::map_const_iterator ZySD::Impl::endMap() const
{
    return emptyMapData().end();
}

ZySD::array_const_iterator ZySD::Impl::beginArray() const
{
    return emptyArrayData().end();
}

ZySD::array_const_iterator ZySD::Impl::endArray() const
{
    return emptyArrayData().end();
}

void ZySD::Impl::dumpStats() const
{
    int typeCounts[TypeArray + 1] = {};
    int sharedCounts[TypeArray + 1] = {};
    calcStats(typeCounts, sharedCounts);
    writeStats(typeCounts, sharedCounts);
}

void ZySD::Impl::calcStats(int typeCounts[], int sharedCounts[]) const
{
    const int code = type();
    if (code < 0 || code > TypeArray)
        return;
    ++typeCounts[code];
    if (mUseCount >= 2)
        ++sharedCounts[code];
}

// ---------------------------------------------------------------------------------------------
// ZySD

ZySD::ZySD(Boolean value) : ZySD() { assign(value); }
ZySD::ZySD(Integer value) : ZySD() { assign(value); }
ZySD::ZySD(Real value) : ZySD() { assign(value); }
ZySD::ZySD(const char* value) : ZySD() { assign(value); }
ZySD::ZySD(const String& value) : ZySD() { assign(value); }
ZySD::ZySD(String&& value) : ZySD() { assign(std::move(value)); }
ZySD::ZySD(const UUID& value) : ZySD() { assign(value); }
ZySD::ZySD(UUID&& value) : ZySD() { assign(std::move(value)); }
ZySD::ZySD(const Date& value) : ZySD() { assign(value); }
ZySD::ZySD(Date&& value) : ZySD() { assign(std::move(value)); }
ZySD::ZySD(const URI& value) : ZySD() { assign(value); }
ZySD::ZySD(const Binary& value) : ZySD() { assign(value); }
ZySD::ZySD(Binary&& value) : ZySD() { assign(std::move(value)); }

void ZySD::assign(const ZySD& other)
{
    Impl::reset(mImpl, other.mImpl);
}

void ZySD::assign(ZySD&& other) noexcept
{
    if (&other == this)
        return;
    Impl* taken = other.mImpl;
    other.mImpl = nullptr;
    Impl* old = mImpl;
    mImpl = taken;
    Impl::release(old);
}

// An undefined value gets its new implementation directly; the shared undefined implementation
// would only make the same one after a virtual call.
void ZySD::assign(Boolean value) { mImpl ? mImpl->assign(mImpl, value) : Impl::reset(mImpl, new ImplBoolean(value)); }
void ZySD::assign(Integer value) { mImpl ? mImpl->assign(mImpl, value) : Impl::reset(mImpl, new ImplInteger(value)); }
void ZySD::assign(Real value) { mImpl ? mImpl->assign(mImpl, value) : Impl::reset(mImpl, new ImplReal(value)); }
void ZySD::assign(const char* value) { Impl::safe(mImpl).assign(mImpl, value); }
void ZySD::assign(const String& value)
{
    mImpl ? mImpl->assign(mImpl, value) : Impl::reset(mImpl, new ImplString(value));
}
void ZySD::assign(const UUID& value) { mImpl ? mImpl->assign(mImpl, value) : Impl::reset(mImpl, new ImplUUID(value)); }
void ZySD::assign(const Date& value) { mImpl ? mImpl->assign(mImpl, value) : Impl::reset(mImpl, new ImplDate(value)); }
void ZySD::assign(const URI& value) { Impl::safe(mImpl).assign(mImpl, value); }
void ZySD::assign(const Binary& value) { Impl::safe(mImpl).assign(mImpl, value); }
void ZySD::assign(String&& value)
{
    mImpl ? mImpl->assign(mImpl, std::move(value)) : Impl::reset(mImpl, new ImplString(std::move(value)));
}
void ZySD::assign(UUID&& value) { Impl::safe(mImpl).assign(mImpl, std::move(value)); }
void ZySD::assign(Date&& value) { Impl::safe(mImpl).assign(mImpl, std::move(value)); }
void ZySD::assign(URI&& value) { Impl::safe(mImpl).assign(mImpl, std::move(value)); }
void ZySD::assign(Binary&& value)
{
    mImpl ? mImpl->assign(mImpl, std::move(value)) : Impl::reset(mImpl, new ImplBinary(std::move(value)));
}

void ZySD::clear()
{
    Impl::reset(mImpl, nullptr);
}

ZySD ZySD::emptyMap()
{
    ZySD value;
    Impl::safe(value.mImpl).makeMap(value.mImpl);
    return value;
}

ZySD ZySD::emptyArray()
{
    ZySD value;
    Impl::safe(value.mImpl).makeArray(value.mImpl);
    return value;
}

ZySD::Type ZySD::type() const { return Impl::safe(mImpl).type(); }
int ZySD::size() const { return Impl::safe(mImpl).size(); }

ZySD::Boolean ZySD::asBoolean() const { return Impl::safe(mImpl).asBoolean(); }
ZySD::Integer ZySD::asInteger() const { return Impl::safe(mImpl).asInteger(); }
ZySD::Real ZySD::asReal() const { return Impl::safe(mImpl).asReal(); }
ZySD::String ZySD::asString() const { return Impl::safe(mImpl).asString(); }
ZySD::UUID ZySD::asUUID() const { return Impl::safe(mImpl).asUUID(); }
ZySD::Date ZySD::asDate() const { return Impl::safe(mImpl).asDate(); }
ZySD::URI ZySD::asURI() const { return Impl::safe(mImpl).asURI(); }
const ZySD::Binary& ZySD::asBinary() const { return Impl::safe(mImpl).asBinary(); }
const ZySD::String& ZySD::asStringRef() const { return Impl::safe(mImpl).asStringRef(); }

ZySD::String ZySD::asXMLRPCValue() const
{
    return "<value>" + Impl::safe(mImpl).asXMLRPCValue() + "</value>";
}

std::string ZySD::typeString(Type type)
{
    static const char* const sNames[] = {"Undefined", "Boolean", "Integer", "Real",
                                         "String",    "UUID",    "Date",    "URI",
                                         "Binary",    "Map",     "Array"};
    const unsigned code = static_cast<unsigned>(type);
    if (code <= TypeArray)
        return sNames[code];
    return "** invalid type value " + std::to_string(code);
}

// Maps. A value argument is copied (a use count) before the container is made writable, so
// that storing a value inside itself copies the container rather than making a cycle.

bool ZySD::has(std::string_view key) const { return Impl::safe(mImpl).has(key); }
ZySD ZySD::get(std::string_view key) const { return Impl::safe(mImpl).get(key); }
ZySD ZySD::getKeys() const { return Impl::safe(mImpl).getKeys(); }

void ZySD::insert(std::string_view key, const ZySD& value)
{
    ZySD held(value);
    Impl::safe(mImpl).makeMap(mImpl).insert(key, held);
}

ZySD& ZySD::with(std::string_view key, const ZySD& value)
{
    insert(key, value);
    return *this;
}

void ZySD::erase(const String& key)
{
    Impl::safe(mImpl).makeMap(mImpl).erase(key);
}

ZySD& ZySD::operator[](std::string_view key)
{
    return Impl::safe(mImpl).makeMap(mImpl).ref(key);
}

ZySD& ZySD::operator[](const char* key)
{
    if (!key)
        return *this;
    return (*this)[std::string_view(key)];
}

const ZySD& ZySD::operator[](std::string_view key) const
{
    return Impl::safe(mImpl).ref(key);
}

const ZySD& ZySD::operator[](const char* key) const
{
    if (!key)
        return *this;
    return (*this)[std::string_view(key)];
}

ZySD::map_iterator ZySD::beginMap() { return Impl::safe(mImpl).makeMap(mImpl).beginMap(); }
ZySD::map_iterator ZySD::endMap() { return Impl::safe(mImpl).makeMap(mImpl).endMap(); }
ZySD::map_const_iterator ZySD::beginMap() const { return Impl::safe(mImpl).beginMap(); }
ZySD::map_const_iterator ZySD::endMap() const { return Impl::safe(mImpl).endMap(); }

// Arrays

ZySD ZySD::get(Integer index) const { return Impl::safe(mImpl).get(index); }

void ZySD::set(Integer index, const ZySD& value)
{
    ZySD held(value);
    Impl::safe(mImpl).makeArray(mImpl).set(index, held);
}

void ZySD::insert(Integer index, const ZySD& value)
{
    ZySD held(value);
    Impl::safe(mImpl).makeArray(mImpl).insert(index, held);
}

ZySD& ZySD::append(const ZySD& value)
{
    ZySD held(value);
    return Impl::safe(mImpl).makeArray(mImpl).append(held);
}

void ZySD::erase(Integer index)
{
    Impl::safe(mImpl).makeArray(mImpl).erase(index);
}

ZySD& ZySD::refIndex(std::size_t index)
{
    if (index > 2147483647u)
        index = 0;
    return Impl::safe(mImpl).makeArray(mImpl).ref(index);
}

const ZySD& ZySD::refIndex(std::size_t index) const
{
    if (index > 2147483647u)
        return Impl::undef();
    return Impl::safe(mImpl).ref(static_cast<Integer>(index));
}

ZySD::array_iterator ZySD::beginArray() { return Impl::safe(mImpl).makeArray(mImpl).beginArray(); }
ZySD::array_iterator ZySD::endArray() { return Impl::safe(mImpl).makeArray(mImpl).endArray(); }
ZySD::array_const_iterator ZySD::beginArray() const { return Impl::safe(mImpl).beginArray(); }
ZySD::array_const_iterator ZySD::endArray() const { return Impl::safe(mImpl).endArray(); }
ZySD::reverse_array_iterator ZySD::rbeginArray()
{
    return Impl::safe(mImpl).makeArray(mImpl).rbeginArray();
}
ZySD::reverse_array_iterator ZySD::rendArray()
{
    return Impl::safe(mImpl).makeArray(mImpl).rendArray();
}

void ZySD::dumpStats() const { Impl::safe(mImpl).dumpStats(); }

void ZySD::calcStats(int typeCounts[], int sharedCounts[]) const
{
    Impl::safe(mImpl).calcStats(typeCounts, sharedCounts);
}

ZySD::map_t& zysd::mapMembers(ZySD& value)
{
    // The writable iteration makes the value an unshared map, so its implementation is one.
    (void)value.beginMap();
    return static_cast<ZySD::ImplMap*>(const_cast<ZySD::Impl*>(value.impl()))->members();
}

ZySD::array_t& zysd::arrayElements(ZySD& value)
{
    (void)value.beginArray();
    return static_cast<ZySD::ImplArray*>(const_cast<ZySD::Impl*>(value.impl()))->elements();
}
