// A registry of every live instance of a class, as a set or as a map from a key, so instances can
// be found by key or walked without each class keeping its own list. Walks use snapshots, so code
// may create and destroy tracked instances while it iterates.
//   class ZyWindowThing : public ZyInstanceTracker<ZyWindowThing, std::string> { ... };
//   if (auto thing = ZyWindowThing::getInstance("name")) ...
//   for (auto& thing : ZyWindowThing::instance_snapshot()) ...
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

/// What a keyed tracker does with a key that is already registered.
enum EInstanceTrackerAllowKeyCollisions
{
    KEY_COLLISION_FATAL = 0,
    KEY_COLLISION_REPLACE = 1,
};

namespace ZyInstanceTrackerPrivate
{
/// Fatal: the demangled type name followed by the three parts.
void logerrs(const char* mangledType, const std::string& part1, const std::string& part2,
                          const std::string& part3);

template <typename KEY> std::string keyText(const KEY& key)
{
    std::ostringstream out;
    if constexpr (requires(std::ostream& o, const KEY& k) { o << k; })
        out << key;
    else if constexpr (std::is_enum_v<KEY>)
        out << static_cast<long long>(key);
    else
        out << "(unprintable key)";
    return out.str();
}

/// Walks weak references, strengthening each one on its visit and skipping instances that died
/// (or, for a subclass snapshot, that are not of that subclass).
template <typename BASE, typename T, typename SUB, typename ENTRY> class Walker
{
public:
    typedef std::vector<ENTRY> Entries;

    Walker(typename Entries::const_iterator at, typename Entries::const_iterator end) : mAt(at), mEnd(end) { settle(); }

    bool operator==(const Walker& other) const { return mAt == other.mAt; }
    Walker& operator++()
    {
        ++mAt;
        settle();
        return *this;
    }
    const std::shared_ptr<SUB>& strong() const { return mStrong; }
    typename Entries::const_iterator at() const { return mAt; }

private:
    static const std::weak_ptr<BASE>& weakOf(const std::weak_ptr<BASE>& entry) { return entry; }
    template <typename KEY> static const std::weak_ptr<BASE>& weakOf(const std::pair<KEY, std::weak_ptr<BASE>>& entry)
    {
        return entry.second;
    }

    void settle()
    {
        for (; mAt != mEnd; ++mAt)
        {
            // The instance is complete by now, so the tracker base converts to its class.
            std::shared_ptr<T> strong = std::static_pointer_cast<T>(weakOf(*mAt).lock());
            if constexpr (std::is_same_v<T, SUB>)
                mStrong = std::move(strong);
            else
                mStrong = std::dynamic_pointer_cast<SUB>(strong);
            if (mStrong)
                return;
        }
        mStrong.reset();
    }

    typename Entries::const_iterator mAt, mEnd;
    std::shared_ptr<SUB> mStrong;
};

/// A snapshot whose iteration yields the instances themselves, for both forms of the tracker:
/// SNAPSHOT is the tracker's snapshot of SUB, whose entries it walks.
template <typename SNAPSHOT, typename SUB> class InstanceSnapshot : public SNAPSHOT
{
public:
    typedef typename SNAPSHOT::Walker Walker;
    class iterator
    {
    public:
        explicit iterator(Walker walker) : mWalker(std::move(walker)) {}
        SUB& operator*() const { return *mWalker.strong(); }
        SUB* operator->() const { return mWalker.strong().get(); }
        iterator& operator++()
        {
            ++mWalker;
            return *this;
        }
        bool operator==(const iterator& other) const { return mWalker == other.mWalker; }

    private:
        Walker mWalker;
    };
    iterator begin() const { return iterator(Walker(this->mEntries.begin(), this->mEntries.end())); }
    iterator end() const { return iterator(Walker(this->mEntries.end(), this->mEntries.end())); }

    /// Deletes every instance of the snapshot that is still alive when it is reached.
    void deleteAll()
    {
        for (iterator it = begin(), last = end(); it != last;)
        {
            SUB* instance = &*it;
            ++it; // holds the next one before this one goes
            delete instance;
        }
    }
};
} // namespace ZyInstanceTrackerPrivate

/// Keyed form: each instance is registered under a key.
template <typename T, typename KEY = void, EInstanceTrackerAllowKeyCollisions POLICY = KEY_COLLISION_FATAL>
class ZyInstanceTracker
{
    // The registry refers to the tracker base: its address is known while the instance is
    // still being constructed; lookups convert to T once the instance is complete.
    typedef std::map<KEY, std::shared_ptr<ZyInstanceTracker>> InstanceMap;
    struct StaticData
    {
        std::mutex mMutex;
        InstanceMap mMap;
    };
    static StaticData& getStatic()
    {
        static StaticData sData;
        return sData;
    }
    typedef std::pair<KEY, std::weak_ptr<ZyInstanceTracker>> Entry;

public:
    /// A copy of the registry taken at construction; iterating yields (key, instance pointer)
    /// for each instance still alive when it is reached.
    template <typename SUB = T> class snapshot_of
    {
    public:
        typedef ZyInstanceTrackerPrivate::Walker<ZyInstanceTracker, T, SUB, Entry> Walker;
        class iterator
        {
        public:
            explicit iterator(Walker walker) : mWalker(std::move(walker)) {}
            std::pair<KEY, std::shared_ptr<SUB>> operator*() const { return {mWalker.at()->first, mWalker.strong()}; }
            iterator& operator++()
            {
                ++mWalker;
                return *this;
            }
            bool operator==(const iterator& other) const { return mWalker == other.mWalker; }

        private:
            Walker mWalker;
        };

        snapshot_of()
        {
            StaticData& data = getStatic();
            std::lock_guard<std::mutex> lock(data.mMutex);
            mEntries.reserve(data.mMap.size());
            for (const auto& [key, instance] : data.mMap)
                mEntries.emplace_back(key, instance);
        }
        iterator begin() const { return iterator(Walker(mEntries.begin(), mEntries.end())); }
        iterator end() const { return iterator(Walker(mEntries.end(), mEntries.end())); }

    protected:
        std::vector<Entry> mEntries;
    };

    /// A snapshot whose iteration yields the instances themselves.
    template <typename SUB = T>
    using instance_snapshot_of = ZyInstanceTrackerPrivate::InstanceSnapshot<snapshot_of<SUB>, SUB>;

    typedef snapshot_of<T> snapshot;
    typedef instance_snapshot_of<T> instance_snapshot;

    /// The instance registered under `key`, or an empty pointer.
    static std::shared_ptr<T> getInstance(const KEY& key)
    {
        StaticData& data = getStatic();
        std::lock_guard<std::mutex> lock(data.mMutex);
        auto found = data.mMap.find(key);
        return found == data.mMap.end() ? std::shared_ptr<T>() : std::static_pointer_cast<T>(found->second);
    }

    static std::size_t instanceCount()
    {
        StaticData& data = getStatic();
        std::lock_guard<std::mutex> lock(data.mMutex);
        return data.mMap.size();
    }

    const KEY& getKey() const { return mInstanceKey; }

protected:
    explicit ZyInstanceTracker(const KEY& key) : mInstanceKey(key)
    {
        // The registry's reference does not own the instance: whoever made it deletes it.
        std::shared_ptr<ZyInstanceTracker> self(this, [](ZyInstanceTracker*) {});
        StaticData& data = getStatic();
        std::lock_guard<std::mutex> lock(data.mMutex);
        insert(data, key, std::move(self));
    }
    ZyInstanceTracker(const ZyInstanceTracker&) = delete;
    ZyInstanceTracker& operator=(const ZyInstanceTracker&) = delete;

    virtual ~ZyInstanceTracker()
    {
        // Only this instance's own entry goes: an instance that replaced it stays findable.
        StaticData& data = getStatic();
        std::lock_guard<std::mutex> lock(data.mMutex);
        auto found = data.mMap.find(mInstanceKey);
        if (found != data.mMap.end() && found->second.get() == this)
            data.mMap.erase(found);
    }

    /// Moves this instance's registration to `key`, under the same collision policy.
    void setKey(const KEY& key)
    {
        StaticData& data = getStatic();
        std::lock_guard<std::mutex> lock(data.mMutex);
        std::shared_ptr<ZyInstanceTracker> self;
        auto found = data.mMap.find(mInstanceKey);
        // Only this instance's own entry moves: one that replaced it keeps its key.
        if (found != data.mMap.end() && found->second.get() == this)
        {
            self = std::move(found->second);
            data.mMap.erase(found);
        }
        else
        {
            self = std::shared_ptr<ZyInstanceTracker>(this, [](ZyInstanceTracker*) {});
        }
        mInstanceKey = key;
        insert(data, key, std::move(self));
    }

private:
    static void insert(StaticData& data, const KEY& key, std::shared_ptr<ZyInstanceTracker> self)
    {
        auto inserted = data.mMap.emplace(key, self);
        if (!inserted.second)
        {
            if constexpr (POLICY == KEY_COLLISION_FATAL)
            {
                ZyInstanceTrackerPrivate::logerrs(typeid(T).name(), " instance with key ",
                                                  ZyInstanceTrackerPrivate::keyText(key), " already exists!");
                return; // only when the configuration turned the error off: the first one keeps the key
            }
            else
            {
                inserted.first->second = std::move(self);
            }
        }
    }

    KEY mInstanceKey;
};

/// Unkeyed form: a set of the live instances.
template <typename T, EInstanceTrackerAllowKeyCollisions POLICY> class ZyInstanceTracker<T, void, POLICY>
{
    struct ByAddress
    {
        bool operator()(const std::shared_ptr<ZyInstanceTracker>& a, const std::shared_ptr<ZyInstanceTracker>& b) const
        {
            return std::less<ZyInstanceTracker*>()(a.get(), b.get());
        }
    };
    typedef std::set<std::shared_ptr<ZyInstanceTracker>, ByAddress> InstanceSet;
    struct StaticData
    {
        std::mutex mMutex;
        InstanceSet mSet;
    };
    static StaticData& getStatic()
    {
        static StaticData sData;
        return sData;
    }
    typedef std::weak_ptr<ZyInstanceTracker> Entry;

public:
    /// A copy of the registry taken at construction; iterating yields a pointer to each
    /// instance still alive when it is reached.
    template <typename SUB = T> class snapshot_of
    {
    public:
        typedef ZyInstanceTrackerPrivate::Walker<ZyInstanceTracker, T, SUB, Entry> Walker;
        class iterator
        {
        public:
            explicit iterator(Walker walker) : mWalker(std::move(walker)) {}
            const std::shared_ptr<SUB>& operator*() const { return mWalker.strong(); }
            iterator& operator++()
            {
                ++mWalker;
                return *this;
            }
            bool operator==(const iterator& other) const { return mWalker == other.mWalker; }

        private:
            Walker mWalker;
        };

        snapshot_of()
        {
            StaticData& data = getStatic();
            std::lock_guard<std::mutex> lock(data.mMutex);
            mEntries.assign(data.mSet.begin(), data.mSet.end());
        }
        iterator begin() const { return iterator(Walker(mEntries.begin(), mEntries.end())); }
        iterator end() const { return iterator(Walker(mEntries.end(), mEntries.end())); }

    protected:
        std::vector<Entry> mEntries;
    };

    /// A snapshot whose iteration yields the instances themselves.
    template <typename SUB = T>
    using instance_snapshot_of = ZyInstanceTrackerPrivate::InstanceSnapshot<snapshot_of<SUB>, SUB>;

    typedef snapshot_of<T> snapshot;
    typedef instance_snapshot_of<T> instance_snapshot;

    static std::size_t instanceCount()
    {
        StaticData& data = getStatic();
        std::lock_guard<std::mutex> lock(data.mMutex);
        return data.mSet.size();
    }

protected:
    ZyInstanceTracker()
    {
        StaticData& data = getStatic();
        std::lock_guard<std::mutex> lock(data.mMutex);
        data.mSet.insert(std::shared_ptr<ZyInstanceTracker>(this, [](ZyInstanceTracker*) {}));
    }
    ZyInstanceTracker(const ZyInstanceTracker&) : ZyInstanceTracker() {}
    ZyInstanceTracker& operator=(const ZyInstanceTracker&) { return *this; }

    virtual ~ZyInstanceTracker()
    {
        StaticData& data = getStatic();
        std::lock_guard<std::mutex> lock(data.mMutex);
        data.mSet.erase(std::shared_ptr<ZyInstanceTracker>(this, [](ZyInstanceTracker*) {}));
    }
};

/// The base of a class SUB derived from a keyed tracked class T: SUB::getInstance(key) finds the
/// key in T's tracker and returns the instance only when it is a SUB.
template <typename SUB, typename T> class ZyInstanceTrackerSubclass : public T
{
public:
    using T::T;
    template <typename KEY> static std::shared_ptr<SUB> getInstance(const KEY& key)
    {
        return std::dynamic_pointer_cast<SUB>(T::getInstance(key));
    }
};
