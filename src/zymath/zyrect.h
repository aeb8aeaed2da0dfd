// ZyRectBase: an axis-aligned rectangle by left, top, right and bottom, in integer (ZyRect) and
// float (ZyRectf) forms. In screen use y grows upwards, so top ≥ bottom.
#pragma once

#include "zysd.h"

#include <type_traits>
#include <ostream>

template <typename Type>
class ZyRectBase
{
public:
    Type mLeft = 0;
    Type mTop = 0;
    Type mRight = 0;
    Type mBottom = 0;

    /// All four edges 0.
    static const ZyRectBase<Type> null;

    ZyRectBase() = default;
    ZyRectBase(Type left, Type top, Type right, Type bottom)
        : mLeft(left), mTop(top), mRight(right), mBottom(bottom)
    {
    }
    explicit ZyRectBase(const ZySD& value) { setValue(value); }

    void set(Type left, Type top, Type right, Type bottom)
    {
        mLeft = left;
        mTop = top;
        mRight = right;
        mBottom = bottom;
    }
    Type getWidth() const { return mRight - mLeft; }
    Type getHeight() const { return mTop - mBottom; }
    bool isEmpty() const { return mLeft == mRight || mBottom == mTop; }

    /// The array [left, top, right, bottom].
    ZySD getValue() const
    {
        ZySD out = ZySD::emptyArray();
        out.append(mLeft);
        out.append(mTop);
        out.append(mRight);
        out.append(mBottom);
        return out;
    }
    void setValue(const ZySD& value)
    {
        mLeft = static_cast<Type>(read(value[0]));
        mTop = static_cast<Type>(read(value[1]));
        mRight = static_cast<Type>(read(value[2]));
        mBottom = static_cast<Type>(read(value[3]));
    }

private:
    static auto read(const ZySD& v)
    {
        if constexpr (std::is_integral_v<Type>)
        {
            return v.asInteger();
        }
        else
        {
            return v.asReal();
        }
    }
};

template <typename Type>
const ZyRectBase<Type> ZyRectBase<Type>::null(0, 0, 0, 0);

template <typename Type>
bool operator==(const ZyRectBase<Type>& a, const ZyRectBase<Type>& b)
{
    return a.mLeft == b.mLeft && a.mTop == b.mTop && a.mRight == b.mRight && a.mBottom == b.mBottom;
}

template <typename Type>
bool operator!=(const ZyRectBase<Type>& a, const ZyRectBase<Type>& b)
{
    return !(a == b);
}

template <typename Type>
std::ostream& operator<<(std::ostream& s, const ZyRectBase<Type>& r)
{
    return s << "{ L " << r.mLeft << " B " << r.mBottom << " W " << r.getWidth() << " H "
             << r.getHeight() << " }";
}

typedef ZyRectBase<int> ZyRect;
typedef ZyRectBase<float> ZyRectf;
