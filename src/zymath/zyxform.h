// ZyXform: the local transform of a scene node (position, rotation and scale relative to its
// parent) with its world position and rotation and the change flags the renderer reads.
// ZyXformMatrix adds the world matrix and the world-space box of the node's unit cube.
#pragma once

#include "zyerror.h"
#include "zymatrix4.h"
#include "zyquaternion.h"
#include "zyvector3.h"

#include <cstdint>
#include <string>

class ZyXform
{
public:
    ZY_LOG_CLASS(ZyXform);

    /// Bits of the change set; higher bits belong to the owning scene object.
    enum : std::uint32_t
    {
        UNCHANGED = 0x00,
        TRANSLATED = 0x01,
        ROTATED = 0x02,
        SCALED = 0x04,
        MOVED = TRANSLATED | ROTATED | SCALED,
    };

    ZyXform() = default;
    virtual ~ZyXform() = default;
    ZyXform(const ZyXform&) = default;
    ZyXform& operator=(const ZyXform&) = default;

    /// The transform at the top of the parent chain (this one when it has no parent).
    ZyXform* getRoot();
    virtual bool isRoot() const { return mParent == nullptr; }
    virtual bool isRootEdit() const { return mParent == nullptr; }

    void setParent(ZyXform* parent) { mParent = parent; }
    ZyXform* getParent() const { return mParent; }

    /// Logs the message at WARN.
    void warn(const std::string& message) const;

    // Setters flag the change; a non-finite value is replaced by a neutral one and reported.
    void setPosition(const ZyVector3& pos)
    {
        setChanged(TRANSLATED);
        if (pos.isFinite())
        {
            mPosition = pos;
        }
        else
        {
            mPosition.clear();
            warn("Non Finite in ZyXform::setPosition(ZyVector3)");
        }
    }
    void setPosition(float x, float y, float z) { setPosition(ZyVector3(x, y, z)); }
    void setRotation(const ZyQuaternion& rot)
    {
        setChanged(ROTATED);
        if (rot.isFinite())
        {
            mRotation = rot;
        }
        else
        {
            mRotation.loadIdentity();
            warn("Non Finite in ZyXform::setRotation");
        }
    }
    void setScale(const ZyVector3& scale)
    {
        setChanged(SCALED);
        if (scale.isFinite())
        {
            mScale = scale;
        }
        else
        {
            mScale = ZyVector3::all_one;
            warn("Non Finite in ZyXform::setScale");
        }
    }

    const ZyVector3& getPosition() const { return mPosition; }
    const ZyQuaternion& getRotation() const { return mRotation; }
    const ZyVector3& getScale() const { return mScale; }
    const ZyVector3& getWorldPosition() const { return mWorldPosition; }
    const ZyQuaternion& getWorldRotation() const { return mWorldRotation; }

    void setScaleChildOffset(bool scale) { mScaleChildOffset = scale; }
    bool getScaleChildOffset() const { return mScaleChildOffset; }

    void setChanged(std::uint32_t bits) { mChanged |= bits; }
    bool isChanged(std::uint32_t bits) const { return (mChanged & bits) != 0; }
    void clearChanged(std::uint32_t bits) { mChanged &= ~bits; }
    std::uint32_t getChanged() const { return mChanged; }

protected:
    ZyVector3 mPosition;
    ZyQuaternion mRotation;
    ZyVector3 mScale = ZyVector3::all_one;
    ZyVector3 mWorldPosition;
    ZyQuaternion mWorldRotation;
    ZyXform* mParent = nullptr; // not owned
    std::uint32_t mChanged = UNCHANGED;
    bool mScaleChildOffset = false;
};

class ZyXformMatrix : public ZyXform
{
public:
    ZyXformMatrix() = default;

    /// World position and rotation from the parent's world values, which must be current.
    void update();
    /// update(), then the world matrix and, when asked and the node moved, the box.
    void updateMatrix(bool updateBounds = true);

    const ZyMatrix4& getWorldMatrix() const { return mWorldMatrix; }
    void getMinMax(ZyVector3& min, ZyVector3& max) const
    {
        min = mMin;
        max = mMax;
    }

protected:
    ZyMatrix4 mWorldMatrix;
    ZyVector3 mMin;
    ZyVector3 mMax;
};
