// A counted pointer that is never null on access: when empty, member access reaches a shared,
// default-constructed object of its type (so an empty selection answers with default values).
#pragma once

#include "zypointer.h"
#include "zysingleton.h"

#include <type_traits>

template <typename Type> class ZySafeHandle : public ZyPointer<Type>
{
public:
    using ZyPointer<Type>::ZyPointer;
    using ZyPointer<Type>::operator=;

    Type* operator->() const { return nonNull(); }
    Type& operator*() const { return *nonNull(); }

private:
    /// Holds the one default object of the pointee type.
    class NullInstanceHolder : public ZySingleton<NullInstanceHolder>
    {
        ZY_SINGLETON_MARK_(NullInstanceHolder);
        NullInstanceHolder() = default;

    public:
        Type mNullInstance;
    };

    Type* nonNull() const
    {
        Type* pointee = this->get();
        return pointee ? pointee : &NullInstanceHolder::getInstance()->mNullInstance;
    }
};
