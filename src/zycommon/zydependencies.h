// Named nodes with "after" and "before" constraints, sorted topologically; the order is cached
// until the nodes change. Orders the deletion of singletons and the listeners of event pumps.
//   ZyDependencies<std::string, float> deps;
//   deps.add("b", 1.f, {"a"}, {"c"});
//   for (const auto& [name, value] : deps.sort()) ...   // throws ZyDependenciesBase::Cycle
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "zyexception.h"

class ZyDependenciesBase
{
public:
    /// Thrown by `sort` when the constraints form a cycle; the message describes them.
    class Cycle : public ZyException
    {
    public:
        explicit Cycle(const std::string& what) : ZyException(what) {}
    };

    virtual ~ZyDependenciesBase();

    /// Writes the constraints, one node per line; without `full`, only nodes that have some.
    virtual std::ostream& describe(std::ostream& out, bool full = true) const = 0;
    virtual std::string describe(bool full = true) const;

    typedef std::vector<std::pair<std::uint64_t, std::uint64_t>> EdgeList;
    typedef std::vector<std::uint64_t> VertexList;

protected:
    /// Sorts vertices 0..vertices-1 so that for each edge (u, v) u comes first; among
    /// unconstrained vertices the higher number comes first. Throws Cycle.
    VertexList topo_sort(std::uint64_t vertices, const EdgeList& edges) const;
};

/// The value type of dependencies that need none.
struct ZyDependenciesEmpty
{
};

template <typename KEY = std::string, typename VALUE = ZyDependenciesEmpty>
class ZyDependencies : public ZyDependenciesBase
{
public:
    struct DepNode
    {
        VALUE mValue;
        std::set<KEY> mAfter;
        std::set<KEY> mBefore;
    };
    typedef std::map<KEY, DepNode> DepNodeMap;
    typedef typename DepNodeMap::value_type DepNodeMapEntry;
    typedef std::vector<DepNodeMapEntry*> Order;

    /// A map entry seen as its (key, value) pair.
    typedef std::pair<const KEY&, VALUE&> value_type;
    static value_type value_extract(DepNodeMapEntry& entry) { return value_type(entry.first, entry.second.mValue); }

    /// The sorted (key, value) pairs.
    class SortedRange
    {
    public:
        class iterator
        {
        public:
            typedef std::forward_iterator_tag iterator_category;
            typedef ZyDependencies::value_type value_type;
            typedef std::ptrdiff_t difference_type;
            typedef void pointer;
            typedef value_type reference;

            iterator() = default;
            explicit iterator(typename Order::const_iterator at) : mAt(at) {}
            value_type operator*() const { return value_extract(**mAt); }
            iterator& operator++()
            {
                ++mAt;
                return *this;
            }
            iterator operator++(int)
            {
                iterator before = *this;
                ++mAt;
                return before;
            }
            bool operator==(const iterator& other) const { return mAt == other.mAt; }

        private:
            typename Order::const_iterator mAt;
        };

        explicit SortedRange(const Order& order) : mOrder(&order) {}
        iterator begin() const { return iterator(mOrder->begin()); }
        iterator end() const { return iterator(mOrder->end()); }
        std::size_t size() const { return mOrder->size(); }
        bool empty() const { return mOrder->empty(); }

    private:
        const Order* mOrder;
    };

    /// Adds `key`, or replaces its constraints when they changed (its value stays). Returns
    /// the stored value.
    VALUE& add(const KEY& key, const VALUE& value = VALUE(), const std::vector<KEY>& after = {},
               const std::vector<KEY>& before = {})
    {
        std::set<KEY> afterSet(after.begin(), after.end());
        std::set<KEY> beforeSet(before.begin(), before.end());
        auto found = mNodes.find(key);
        if (found == mNodes.end())
        {
            found = mNodes.emplace(key, DepNode{value, std::move(afterSet), std::move(beforeSet)}).first;
            mCache.clear();
        }
        else if (found->second.mAfter != afterSet || found->second.mBefore != beforeSet)
        {
            found->second.mAfter = std::move(afterSet);
            found->second.mBefore = std::move(beforeSet);
            mCache.clear();
        }
        return found->second.mValue;
    }

    /// Removes `key`; false when there was no such node.
    bool remove(const KEY& key)
    {
        if (mNodes.erase(key) == 0)
            return false;
        mCache.clear();
        return true;
    }

    /// The nodes in an order meeting every constraint; names without nodes of their own take
    /// part in the ordering but are left out. Throws Cycle; the nodes stay as they were.
    SortedRange sort()
    {
        if (!mCache.empty() || mNodes.empty())
            return SortedRange(mCache);

        std::map<KEY, std::uint64_t> numbers;
        std::vector<const KEY*> keys;
        auto number = [&](const KEY& name) {
            auto inserted = numbers.emplace(name, keys.size());
            if (inserted.second)
                keys.push_back(&inserted.first->first);
            return inserted.first->second;
        };
        for (const DepNodeMapEntry& entry : mNodes)
        {
            number(entry.first);
            for (const KEY& name : entry.second.mAfter)
                number(name);
            for (const KEY& name : entry.second.mBefore)
                number(name);
        }
        EdgeList edges;
        for (const DepNodeMapEntry& entry : mNodes)
        {
            const std::uint64_t self = numbers[entry.first];
            for (const KEY& name : entry.second.mAfter)
                edges.emplace_back(numbers[name], self);
            for (const KEY& name : entry.second.mBefore)
                edges.emplace_back(self, numbers[name]);
        }
        const VertexList sorted = topo_sort(keys.size(), edges);
        Order order;
        order.reserve(mNodes.size());
        for (std::uint64_t vertex : sorted)
        {
            auto found = mNodes.find(*keys[vertex]);
            if (found != mNodes.end())
                order.push_back(&*found);
        }
        mCache.swap(order);
        return SortedRange(mCache);
    }

    using ZyDependenciesBase::describe;
    std::ostream& describe(std::ostream& out, bool full = true) const override
    {
        const char* separator = "";
        for (const DepNodeMapEntry& entry : mNodes)
        {
            const DepNode& node = entry.second;
            if (!full && node.mAfter.empty() && node.mBefore.empty())
                continue;
            out << separator;
            separator = "\n";
            if (!node.mAfter.empty())
            {
                out << "after ";
                writeNames(out, node.mAfter);
                out << " -> ";
            }
            out << entry.first;
            if (!node.mBefore.empty())
            {
                out << " -> before ";
                writeNames(out, node.mBefore);
            }
        }
        return out;
    }

private:
    static void writeNames(std::ostream& out, const std::set<KEY>& names)
    {
        out << '(';
        const char* separator = "";
        for (const KEY& name : names)
        {
            out << separator << name;
            separator = ", ";
        }
        out << ')';
    }

    DepNodeMap mNodes;
    Order mCache;
};
