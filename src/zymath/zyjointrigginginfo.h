// ZyJointRiggingInfo and ZyJointRiggingInfoTab: per-joint extents of the vertices of a skinned
// face weighted to each joint, filled by the skinning code and merged across faces.
#pragma once

#include "zyvector4a.h"

class ZyJointRiggingInfo
{
public:
    ZyJointRiggingInfo() = default;

    bool isRiggedTo() const { return mIsRiggedTo; }
    void setIsRiggedTo(bool val) { mIsRiggedTo = val; }
    /// Minimum then maximum, writable.
    ZyVector4a* getRiggedExtents() { return mRiggedExtents; }
    const ZyVector4a* getRiggedExtents() const { return mRiggedExtents; }

    /// Grows the extents to hold both corners of the other entry's extents.
    void merge(const ZyJointRiggingInfo& other);

private:
    ZyVector4a mRiggedExtents[2];
    bool mIsRiggedTo = false;
};

class ZyJointRiggingInfoTab
{
public:
    ZyJointRiggingInfoTab() = default;
    ~ZyJointRiggingInfoTab();
    ZyJointRiggingInfoTab(const ZyJointRiggingInfoTab&) = delete;
    ZyJointRiggingInfoTab& operator=(const ZyJointRiggingInfoTab&) = delete;

    void clear();
    /// Replaces the entries with n new ones unless n is the current size; never keeps contents.
    void resize(int n);
    int size() const { return mSize; }
    ZyJointRiggingInfo& operator[](int i) { return mRigInfoPtr[i]; }
    const ZyJointRiggingInfo& operator[](int i) const { return mRigInfoPtr[i]; }
    ZyJointRiggingInfo* getRigInfoPtr() { return mRigInfoPtr; }

    bool needsUpdate() const { return mNeedsUpdate; }
    void setNeedsUpdate(bool val) { mNeedsUpdate = val; }

    /// Takes over the rigged entries of src; grows (and so clears) this table first when smaller.
    void merge(const ZyJointRiggingInfoTab& src);

private:
    ZyJointRiggingInfo* mRigInfoPtr = nullptr;
    int mSize = 0;
    bool mNeedsUpdate = true;
};
