// ZyXform and ZyXformMatrix: the parent chain, world values, the world matrix and its box.
#include "zyxform.h"

#include <cmath>

ZyXform* ZyXform::getRoot()
{
    ZyXform* root = this;
    while (root->mParent)
    {
        root = root->mParent;
    }
    return root;
}

void ZyXform::warn(const std::string& message) const
{
    ZY_WARNS() << message << ZY_ENDL;
}

void ZyXformMatrix::update()
{
    if (!mParent)
    {
        mWorldPosition = mPosition;
        mWorldRotation = mRotation;
        return;
    }
    ZyVector3 offset = mPosition;
    if (mParent->getScaleChildOffset())
    {
        offset.scaleVec(mParent->getScale());
    }
    mWorldPosition = offset * mParent->getWorldRotation() + mParent->getWorldPosition();
    mWorldRotation = mRotation * mParent->getWorldRotation();
}

void ZyXformMatrix::updateMatrix(bool updateBounds)
{
    update();
    mWorldMatrix.initAll(mScale, mWorldRotation, mWorldPosition);
    if (updateBounds && isChanged(MOVED))
    {
        mMin = mWorldPosition;
        mMax = mWorldPosition;
        for (int j = 0; j < 3; ++j)
        {
            const float half = (std::fabs(mWorldMatrix.mMatrix[0][j]) + std::fabs(mWorldMatrix.mMatrix[1][j]) +
                                std::fabs(mWorldMatrix.mMatrix[2][j])) *
                               0.5f;
            mMin.mV[j] -= half;
            mMax.mV[j] += half;
        }
    }
}
