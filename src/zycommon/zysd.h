// ZySD: the dynamically typed structured-data value that crosses every module boundary.
// A value is a handle onto a shared, use-counted implementation; changes copy a shared
// implementation first (copy on write), so every copy behaves as an independent value.
#pragma once

#include "zydate.h"
#include "zyuri.h"
#include "zyuuid.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZY_BLOCK_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define ZY_BLOCK_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define ZY_BLOCK_POISON(block, size) ((void)(block), (void)(size))
#define ZY_BLOCK_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace zysd
{
/// Every ZySD construction (copies and moves included).
extern std::uint64_t sZySDAllocationCount;
/// Live ZySD objects.
extern std::int64_t sZySDNetObjects;

// Small blocks come from a per-thread cache of freed ones (larger sizes go to the heap): a
// document holds an implementation per value and a node per map entry, and the general heap's
// cost for that many small blocks dominated reading. The cache's fast paths are inline, since
// a call per block was itself a large part of building and destroying a document.
namespace blocks
{
// Size classes of 24, 40, 56, 72, 88 and 104 bytes: the heap adds an 8-byte header to a block
// and rounds the whole to 16 bytes, so these sizes fill their heap chunks exactly; rounding a
// 72-byte map node up to 80 would cost it a 96-byte chunk. A document's blocks take about an
// eighth less memory than with classes of whole multiples of 16.
constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = 6;
constexpr std::size_t kLargest = kClasses * kGranule + 8; ///< 104 bytes

struct FreeNode
{
    FreeNode* next;
};

/// One thread's cache: a list of freed blocks per size class and the room left in each. The
/// room is 0 until the thread's drain exists and again once it has run, so frees then go to
/// the heap and no cached block outlives its thread unseen.
struct ThreadBlocks
{
    FreeNode* head[kClasses];
    std::uint32_t room[kClasses];
    bool drainSet; ///< the thread's drain exists
    bool gone;     ///< the thread's lists were emptied for good
};

extern constinit thread_local ThreadBlocks tBlocks;

/// A size class that has no cached block, or a size beyond the classes.
void* allocateSlow(std::size_t size);

inline std::size_t classOf(std::size_t size)
{
    return size <= kGranule + 8 ? 0 : (size + 7) / kGranule - 1;
}

/// The bytes of every block of a class.
inline std::size_t classSize(std::size_t cls)
{
    return cls * kGranule + kGranule + 8;
}
} // namespace blocks

inline void* allocateBlock(std::size_t size)
{
    using namespace blocks;
    if (size <= kLargest)
    {
        const std::size_t cls = classOf(size);
        if (FreeNode* node = tBlocks.head[cls])
        {
            // A cached block is handed out only for a request of its own size class, whole.
            ZY_BLOCK_UNPOISON(node, classSize(cls));
            tBlocks.head[cls] = node->next;
            ++tBlocks.room[cls];
            // The next block of the class is wanted soon: a document takes many in a row.
            __builtin_prefetch(tBlocks.head[cls], 1);
            return node;
        }
    }
    return allocateSlow(size);
}

inline void freeBlock(void* block, std::size_t size) noexcept
{
    using namespace blocks;
    if (size <= kLargest && block)
    {
        const std::size_t cls = classOf(size);
        if (tBlocks.room[cls] != 0)
        {
            FreeNode* node = static_cast<FreeNode*>(block);
            node->next = tBlocks.head[cls];
            tBlocks.head[cls] = node;
            --tBlocks.room[cls];
            ZY_BLOCK_POISON(block, classSize(cls));
            return;
        }
    }
    ::operator delete(block);
}

/// Orders map keys by unsigned bytes, a prefix before every longer key that starts with it. It
/// takes strings and string views alike, so look-ups need no temporary string, and compares
/// eight bytes at a time as big-endian words, so a short key costs no library call.
struct KeyLess
{
    using is_transparent = void;

    static std::uint64_t big64(const char* bytes) noexcept
    {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof(word));
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        return word;
    }
    static std::uint32_t big32(const char* bytes) noexcept
    {
        std::uint32_t word;
        std::memcpy(&word, bytes, sizeof(word));
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap32(word);
        return word;
    }

    bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        const std::size_t n = a.size() < b.size() ? a.size() : b.size();
        const char* p = a.data();
        const char* q = b.data();
        if (n >= 8)
        {
            std::size_t i = 0;
            for (; i + 8 <= n; i += 8)
            {
                const std::uint64_t x = big64(p + i);
                const std::uint64_t y = big64(q + i);
                if (x != y)
                    return x < y;
            }
            // The last partial word is read ending at the shorter length; its first bytes were
            // already found equal, so the first difference still decides.
            if (i < n)
            {
                const std::uint64_t x = big64(p + n - 8);
                const std::uint64_t y = big64(q + n - 8);
                if (x != y)
                    return x < y;
            }
        }
        else if (n >= 4)
        {
            std::uint32_t x = big32(p);
            std::uint32_t y = big32(q);
            if (x == y)
            {
                x = big32(p + n - 4);
                y = big32(q + n - 4);
            }
            if (x != y)
                return x < y;
        }
        else
        {
            for (std::size_t i = 0; i < n; ++i)
                if (p[i] != q[i])
                    return static_cast<unsigned char>(p[i]) < static_cast<unsigned char>(q[i]);
        }
        return a.size() < b.size();
    }
};

/// Allocator of container nodes and small container storage through allocateBlock.
template <typename T> struct BlockAllocator
{
    typedef T value_type;
    BlockAllocator() noexcept = default;
    template <typename U> BlockAllocator(const BlockAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { freeBlock(p, n * sizeof(T)); }
    template <typename U> bool operator==(const BlockAllocator<U>&) const noexcept { return true; }
};
} // namespace zysd

class ZySD
{
public:
    enum Type
    {
        TypeUndefined = 0,
        TypeBoolean = 1,
        TypeInteger = 2,
        TypeReal = 3,
        TypeString = 4,
        TypeUUID = 5,
        TypeDate = 6,
        TypeURI = 7,
        TypeBinary = 8,
        TypeMap = 9,
        TypeArray = 10,
    };

    typedef bool Boolean;
    typedef std::int32_t Integer;
    typedef double Real;
    typedef std::string String;
    typedef ZyUUID UUID;
    typedef ZyDate Date;
    typedef ZyURI URI;
    typedef std::vector<std::uint8_t> Binary;

    /// Keys compare as unsigned bytes; look-ups take string views without a temporary string.
    typedef std::map<String, ZySD, zysd::KeyLess, zysd::BlockAllocator<std::pair<const String, ZySD>>> map_t;
    typedef map_t::iterator map_iterator;
    typedef map_t::const_iterator map_const_iterator;
    /// Storage of up to 13 elements comes from the block cache, larger storage from the heap.
    typedef std::vector<ZySD, zysd::BlockAllocator<ZySD>> array_t;
    typedef array_t::iterator array_iterator;
    typedef array_t::const_iterator array_const_iterator;
    typedef array_t::reverse_iterator reverse_array_iterator;

    class Impl;
    class ImplMap;
    class ImplArray;

    ZySD();
    ~ZySD();
    ZySD(const ZySD& other);
    ZySD(ZySD&& other) noexcept;

    ZySD(Boolean value);
    ZySD(Integer value);
    ZySD(Real value);
    ZySD(const char* value); ///< a null pointer gives the empty string
    ZySD(const String& value);
    ZySD(String&& value);
    ZySD(const UUID& value);
    ZySD(UUID&& value);
    ZySD(const Date& value);
    ZySD(Date&& value);
    ZySD(const URI& value);
    ZySD(const Binary& value);
    ZySD(Binary&& value);
    /// Other integer widths are stored as Integer, float as Real (without these, size_t or
    /// unsigned arguments would be ambiguous between bool, int and double).
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, Integer> &&
                 !std::is_same_v<T, char>)
    ZySD(T value) : ZySD(static_cast<Integer>(value))
    {
    }
    ZySD(float value) : ZySD(static_cast<Real>(value)) {}

    void assign(const ZySD& other);
    void assign(ZySD&& other) noexcept;
    void assign(Boolean value);
    void assign(Integer value);
    void assign(Real value);
    void assign(const char* value);
    void assign(const String& value);
    void assign(const UUID& value);
    void assign(const Date& value);
    void assign(const URI& value);
    void assign(const Binary& value);
    void assign(String&& value);
    void assign(UUID&& value);
    void assign(Date&& value);
    void assign(URI&& value);
    void assign(Binary&& value);

    ZySD& operator=(const ZySD& other)
    {
        assign(other);
        return *this;
    }
    ZySD& operator=(ZySD&& other) noexcept
    {
        assign(std::move(other));
        return *this;
    }
    template <typename T>
        requires requires(ZySD& sd, T&& v) { sd.assign(std::forward<T>(v)); }
    ZySD& operator=(T&& value)
    {
        assign(std::forward<T>(value));
        return *this;
    }
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, Integer> &&
                 !std::is_same_v<T, char>)
    ZySD& operator=(T value)
    {
        assign(static_cast<Integer>(value));
        return *this;
    }
    ZySD& operator=(float value)
    {
        assign(static_cast<Real>(value));
        return *this;
    }

    /// Releases the implementation: the value becomes undefined.
    void clear();

    static ZySD emptyMap();
    static ZySD emptyArray();

    Type type() const;
    bool isUndefined() const { return type() == TypeUndefined; }
    bool isBoolean() const { return type() == TypeBoolean; }
    bool isInteger() const { return type() == TypeInteger; }
    bool isReal() const { return type() == TypeReal; }
    bool isString() const { return type() == TypeString; }
    bool isUUID() const { return type() == TypeUUID; }
    bool isDate() const { return type() == TypeDate; }
    bool isURI() const { return type() == TypeURI; }
    bool isBinary() const { return type() == TypeBinary; }
    bool isMap() const { return type() == TypeMap; }
    bool isArray() const { return type() == TypeArray; }

    /// Members of a map, elements of an array, bytes of a string; 0 for every other type.
    int size() const;

    // Total conversions: every type converts to every other; nothing fails or logs.
    Boolean asBoolean() const;
    Integer asInteger() const;
    Real asReal() const;
    String asString() const;
    UUID asUUID() const;
    Date asDate() const;
    URI asURI() const;
    const Binary& asBinary() const;
    /// The stored text of a string; a shared empty string for any other type (no conversion).
    const String& asStringRef() const;
    /// The value as an XML-RPC <value> element.
    String asXMLRPCValue() const;

    static std::string typeString(Type type);

    // Maps
    bool has(std::string_view key) const;
    ZySD get(std::string_view key) const;
    ZySD getKeys() const;
    void insert(std::string_view key, const ZySD& value);
    ZySD& with(std::string_view key, const ZySD& value);
    void erase(const String& key);
    ZySD& operator[](std::string_view key);
    ZySD& operator[](const char* key); ///< a null key gives the value itself
    ZySD& operator[](const String& key) { return (*this)[std::string_view(key)]; }
    const ZySD& operator[](std::string_view key) const;
    const ZySD& operator[](const char* key) const;
    const ZySD& operator[](const String& key) const { return (*this)[std::string_view(key)]; }

    map_iterator beginMap();
    map_iterator endMap();
    map_const_iterator beginMap() const;
    map_const_iterator endMap() const;

    // Arrays
    ZySD get(Integer index) const;
    void set(Integer index, const ZySD& value);
    void insert(Integer index, const ZySD& value);
    ZySD& append(const ZySD& value);
    void erase(Integer index);
    /// The index is taken as an unsigned, pointer-wide number (a negative one is thus huge);
    /// any integer type is accepted so that a literal 0 is never taken for a null key.
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    ZySD& operator[](T index)
    {
        return refIndex(static_cast<std::size_t>(index));
    }
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    const ZySD& operator[](T index) const
    {
        return refIndex(static_cast<std::size_t>(index));
    }

    array_iterator beginArray();
    array_iterator endArray();
    array_const_iterator beginArray() const;
    array_const_iterator endArray() const;
    reverse_array_iterator rbeginArray();
    reverse_array_iterator rendArray();

    /// Debugging aid: counts of implementations by type, written to standard output.
    void dumpStats() const;
    void calcStats(int typeCounts[], int sharedCounts[]) const;

    /// The implementation held, for tests of sharing (null when undefined).
    const Impl* impl() const { return mImpl; }

private:
    ZySD& refIndex(std::size_t index);
    const ZySD& refIndex(std::size_t index) const;

    Impl* mImpl = nullptr;
};

class ZySD::Impl
{
public:
    Impl();
    virtual ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    /// The implementation to dispatch to: the shared, never-counted undefined one for null.
    static Impl& safe(Impl* impl) { return impl ? *impl : sharedUndefined(); }
    static const Impl& safe(const Impl* impl) { return impl ? *impl : sharedUndefined(); }
    /// The process-wide value that stays undefined; read-only look-ups that miss return it.
    static const ZySD& undef();
    /// Makes `var` hold `impl` (taken first, so a self-reset is safe) and releases the old one.
    static void reset(Impl*& var, Impl* impl);

    virtual ImplMap& makeMap(Impl*& var);
    virtual ImplArray& makeArray(Impl*& var);
    virtual Type type() const { return TypeUndefined; }

    virtual void assign(Impl*& var, Boolean value);
    virtual void assign(Impl*& var, Integer value);
    virtual void assign(Impl*& var, Real value);
    virtual void assign(Impl*& var, const char* value);
    virtual void assign(Impl*& var, const String& value);
    virtual void assign(Impl*& var, const UUID& value);
    virtual void assign(Impl*& var, const Date& value);
    virtual void assign(Impl*& var, const URI& value);
    virtual void assign(Impl*& var, const Binary& value);
    virtual void assign(Impl*& var, String&& value);
    virtual void assign(Impl*& var, UUID&& value);
    virtual void assign(Impl*& var, Date&& value);
    virtual void assign(Impl*& var, URI&& value);
    virtual void assign(Impl*& var, Binary&& value);

    virtual Boolean asBoolean() const { return false; }
    virtual Integer asInteger() const { return 0; }
    virtual Real asReal() const { return 0.0; }
    virtual String asString() const { return String(); }
    virtual UUID asUUID() const { return UUID(); }
    virtual Date asDate() const;
    virtual URI asURI() const { return URI(); }
    virtual const Binary& asBinary() const;
    virtual const String& asStringRef() const;
    virtual String asXMLRPCValue() const { return "<nil/>"; }

    virtual bool has(std::string_view key) const { return false; }
    virtual ZySD get(std::string_view key) const { return ZySD(); }
    virtual ZySD getKeys() const { return ZySD::emptyArray(); }
    virtual void erase(const String& key) {}
    virtual const ZySD& ref(std::string_view key) const { return undef(); }

    virtual int size() const { return 0; }
    virtual ZySD get(Integer index) const { return ZySD(); }
    virtual void erase(Integer index) {}
    virtual const ZySD& ref(Integer index) const { return undef(); }

    virtual map_const_iterator beginMap() const;
    virtual map_const_iterator endMap() const;
    virtual array_const_iterator beginArray() const;
    virtual array_const_iterator endArray() const;

    virtual void dumpStats() const;
    virtual void calcStats(int typeCounts[], int sharedCounts[]) const;

    std::uint32_t useCount() const { return mUseCount; }

    static void* operator new(std::size_t size) { return zysd::allocateBlock(size); }
    static void operator delete(void* block, std::size_t size) noexcept { zysd::freeBlock(block, size); }

    static std::uint64_t sAllocationCount;
    static std::uint64_t sOutstandingCount;

protected:
    friend class ZySD;
    static Impl& sharedUndefined();
    static void take(Impl* impl)
    {
        if (impl)
            ++impl->mUseCount;
    }
    static void release(Impl* impl)
    {
        if (impl && --impl->mUseCount == 0)
            delete impl;
    }

    std::uint32_t mUseCount = 0;
};

// Construction, copies and destruction are inline: a document builds and drops one value per
// member.
inline ZySD::ZySD()
{
    ++zysd::sZySDAllocationCount;
    ++zysd::sZySDNetObjects;
}

inline ZySD::~ZySD()
{
    --zysd::sZySDNetObjects;
    Impl::release(mImpl);
}

inline ZySD::ZySD(const ZySD& other) : mImpl(other.mImpl)
{
    ++zysd::sZySDAllocationCount;
    ++zysd::sZySDNetObjects;
    Impl::take(mImpl);
}

inline ZySD::ZySD(ZySD&& other) noexcept : mImpl(other.mImpl)
{
    ++zysd::sZySDAllocationCount;
    ++zysd::sZySDNetObjects;
    other.mImpl = nullptr;
}

inline ZySD::Impl::Impl()
{
    ++sAllocationCount;
    ++sOutstandingCount;
}

inline ZySD::Impl::~Impl()
{
    --sOutstandingCount;
}

namespace zysd
{
/// For readers that build a value member by member: the members of `value`, which is made an
/// unshared map first as by every writable map operation (anything else becomes an empty map).
ZySD::map_t& mapMembers(ZySD& value);
/// The elements of `value`, which is made an unshared array first (anything else becomes an
/// empty array).
ZySD::array_t& arrayElements(ZySD& value);
} // namespace zysd
