// ZyBBox: an oriented bounding box, axis-aligned in its own frame and placed in agent
// coordinates by a position and a rotation. It grows by points and other boxes and converts
// points and directions between the two frames.
#pragma once

#include "zyquaternion.h"
#include "zyvector3.h"

class ZyBBox
{
public:
    ZyBBox() = default;
    /// Starts empty whatever the corners: the first added point or box replaces them.
    ZyBBox(const ZyVector3& posAgent, const ZyQuaternion& rot, const ZyVector3& minLocal,
           const ZyVector3& maxLocal)
        : mMinLocal(minLocal), mMaxLocal(maxLocal), mPosAgent(posAgent), mRotation(rot)
    {
    }

    const ZyVector3& getMinLocal() const { return mMinLocal; }
    const ZyVector3& getMaxLocal() const { return mMaxLocal; }
    void setMinLocal(const ZyVector3& v) { mMinLocal = v; }
    void setMaxLocal(const ZyVector3& v) { mMaxLocal = v; }
    const ZyVector3& getPositionAgent() const { return mPosAgent; }
    const ZyQuaternion& getRotation() const { return mRotation; }
    bool isEmpty() const { return mEmpty; }

    ZyVector3 getMinAgent() const { return localToAgent(mMinLocal); }
    ZyVector3 getMaxAgent() const { return localToAgent(mMaxLocal); }

    void addPointLocal(const ZyVector3& p);
    /// Grows to hold the other box's eight corners; an empty box first adopts its frame.
    void addBBoxAgent(const ZyBBox& b);
    /// A box at this position with the identity rotation, holding this box and its position.
    ZyBBox getAxisAligned() const;

    ZyVector3 localToAgent(const ZyVector3& v) const;
    ZyVector3 agentToLocal(const ZyVector3& v) const;
    ZyVector3 localToAgentBasis(const ZyVector3& v) const;
    ZyVector3 agentToLocalBasis(const ZyVector3& v) const;

    /// Bounds inclusive; the empty flag is not consulted.
    bool containsPointAgent(const ZyVector3& p) const;

private:
    ZyVector3 mMinLocal;
    ZyVector3 mMaxLocal;
    ZyVector3 mPosAgent;
    ZyQuaternion mRotation;
    bool mEmpty = true;
};
