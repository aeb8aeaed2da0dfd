// ZyBBox: growing the box and converting between its frame and the agent frame.
#include "zybbox.h"

void ZyBBox::addPointLocal(const ZyVector3& p)
{
    if (mEmpty)
    {
        mMinLocal = p;
        mMaxLocal = p;
        mEmpty = false;
        return;
    }
    for (int i = 0; i < 3; ++i)
    {
        if (p.mV[i] < mMinLocal.mV[i])
        {
            mMinLocal.mV[i] = p.mV[i];
        }
        if (p.mV[i] > mMaxLocal.mV[i])
        {
            mMaxLocal.mV[i] = p.mV[i];
        }
    }
}

void ZyBBox::addBBoxAgent(const ZyBBox& b)
{
    if (mEmpty)
    {
        mPosAgent = b.mPosAgent;
        mRotation = b.mRotation;
        mMinLocal.clear();
        mMaxLocal.clear();
    }
    for (int corner = 0; corner < 8; ++corner)
    {
        const ZyVector3 local((corner & 1 ? b.mMaxLocal : b.mMinLocal).mV[0],
                              (corner & 2 ? b.mMaxLocal : b.mMinLocal).mV[1],
                              (corner & 4 ? b.mMaxLocal : b.mMinLocal).mV[2]);
        addPointLocal(agentToLocal(b.localToAgent(local)));
    }
}

ZyBBox ZyBBox::getAxisAligned() const
{
    ZyBBox aligned(mPosAgent, ZyQuaternion(), ZyVector3::zero, ZyVector3::zero);
    aligned.addPointLocal(ZyVector3::zero);
    aligned.addBBoxAgent(*this);
    return aligned;
}

ZyVector3 ZyBBox::localToAgent(const ZyVector3& v) const
{
    return v * mRotation + mPosAgent;
}

ZyVector3 ZyBBox::agentToLocal(const ZyVector3& v) const
{
    return (v - mPosAgent) * ~mRotation;
}

ZyVector3 ZyBBox::localToAgentBasis(const ZyVector3& v) const
{
    return v * mRotation;
}

ZyVector3 ZyBBox::agentToLocalBasis(const ZyVector3& v) const
{
    return v * ~mRotation;
}

bool ZyBBox::containsPointAgent(const ZyVector3& p) const
{
    const ZyVector3 local = agentToLocal(p);
    for (int i = 0; i < 3; ++i)
    {
        if (local.mV[i] < mMinLocal.mV[i] || local.mV[i] > mMaxLocal.mV[i])
        {
            return false;
        }
    }
    return true;
}
