// A map holding exactly one object of each type put into it, made on first request and owned
// until the map is destroyed (one default parameter block per widget type, for example).
#pragma once

#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>

class ZyHeteroMap
{
public:
    ZyHeteroMap() = default;
    ZyHeteroMap(const ZyHeteroMap&) = delete;
    ZyHeteroMap& operator=(const ZyHeteroMap&) = delete;

    ~ZyHeteroMap()
    {
        for (auto& entry : mMap)
        {
            entry.second.second(entry.second.first);
            entry.second.first = nullptr;
        }
    }

    /// The map's T, default-constructed on the first request for T.
    template <typename T> T& obtain()
    {
        auto found = mMap.find(std::type_index(typeid(T)));
        if (found == mMap.end())
        {
            auto object = std::make_unique<T>();
            found = mMap.emplace(std::type_index(typeid(T)), Entry(object.get(), &deleter<T>)).first;
            object.release();
        }
        return *static_cast<T*>(found->second.first);
    }

    template <typename T> static void deleter(void* object)
    {
        if (object)
            delete static_cast<T*>(object);
    }

private:
    typedef std::pair<void*, void (*)(void*)> Entry;
    std::map<std::type_index, Entry> mMap;
};
