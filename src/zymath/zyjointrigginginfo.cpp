// ZyJointRiggingInfoTab: allocation of the entries and merging of tables.
#include "zyjointrigginginfo.h"

#include <algorithm>

void ZyJointRiggingInfo::merge(const ZyJointRiggingInfo& other)
{
    const ZyVector4a* o = other.mRiggedExtents;
    mRiggedExtents[0].setMin(mRiggedExtents[0], o[0]);
    mRiggedExtents[0].setMin(mRiggedExtents[0], o[1]);
    mRiggedExtents[1].setMax(mRiggedExtents[1], o[0]);
    mRiggedExtents[1].setMax(mRiggedExtents[1], o[1]);
}

ZyJointRiggingInfoTab::~ZyJointRiggingInfoTab()
{
    clear();
}

void ZyJointRiggingInfoTab::clear()
{
    delete[] mRigInfoPtr;
    mRigInfoPtr = nullptr;
    mSize = 0;
}

void ZyJointRiggingInfoTab::resize(int n)
{
    if (n == mSize)
    {
        return;
    }
    clear();
    if (n >= 1)
    {
        mRigInfoPtr = new ZyJointRiggingInfo[n];
        mSize = n;
    }
}

void ZyJointRiggingInfoTab::merge(const ZyJointRiggingInfoTab& src)
{
    if (mSize < src.mSize)
    {
        resize(src.mSize);
    }
    const int n = std::min(mSize, src.mSize);
    for (int i = 0; i < n; ++i)
    {
        const ZyJointRiggingInfo& s = src.mRigInfoPtr[i];
        if (!s.isRiggedTo())
        {
            continue;
        }
        ZyJointRiggingInfo& d = mRigInfoPtr[i];
        if (d.isRiggedTo())
        {
            d.merge(s);
        }
        else
        {
            d.setIsRiggedTo(true);
            d.getRiggedExtents()[0] = s.getRiggedExtents()[0];
            d.getRiggedExtents()[1] = s.getRiggedExtents()[1];
        }
    }
}
