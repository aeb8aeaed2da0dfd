// The shared cache of generated volumes by shape and detail level.
#include "zyvolumemgr.h"

#include "zyerror.h"
#include "zymutex.h"

const float ZyVolumeLODGroup::mDetailScales[NUM_LODS] = {1.f, 1.5f, 2.5f, 4.f};
const float ZyVolumeLODGroup::mDetailThresholds[NUM_LODS] = {0.03f, 0.06f, 0.24f, 3.f};

ZyVolumeLODGroup::ZyVolumeLODGroup(const ZyVolumeParams& params) : mVolumeParams(params) {}

ZyVolumeLODGroup::~ZyVolumeLODGroup()
{
    for (int i = 0; i < NUM_LODS; ++i)
    {
        if (mLODRefs[i] != 0)
        {
            ZY_ERRS() << "ASSERT (mLODRefs[i] == 0)" << ZY_ENDL;
        }
    }
    for (int i = NUM_LODS - 1; i >= 0; --i)
    {
        mVolumeLODs[i] = nullptr;
    }
}

ZyVolume* ZyVolumeLODGroup::refLOD(std::int32_t detail)
{
    ++mAccessCount[detail];
    ++mRefs;
    if (mVolumeLODs[detail].isNull())
    {
        mVolumeLODs[detail] = new ZyVolume(mVolumeParams, mDetailScales[detail]);
    }
    ++mLODRefs[detail];
    return mVolumeLODs[detail].get();
}

bool ZyVolumeLODGroup::derefLOD(ZyVolume* volume)
{
    if (!(mRefs > 0))
    {
        ZY_ERRS() << "ASSERT (mRefs > 0)" << ZY_ENDL;
    }
    --mRefs;
    for (int i = 0; i < NUM_LODS; ++i)
    {
        if (mVolumeLODs[i].get() == volume)
        {
            if (!(mLODRefs[i] > 0))
            {
                ZY_ERRS() << "ASSERT (mLODRefs[i] > 0)" << ZY_ENDL;
            }
            --mLODRefs[i];
            return true;
        }
    }
    ZY_ERRS() << "Deref of non-matching LOD in volume LOD group" << ZY_ENDL;
    return false;
}

bool ZyVolumeLODGroup::cleanupRefs()
{
    if (mRefs == 0)
    {
        return true;
    }
    ZY_WARNS() << "Volume group has remaining refs:" << mRefs << ZY_ENDL;
    mRefs = 0;
    for (int i = 0; i < NUM_LODS; ++i)
    {
        if (mLODRefs[i] > 0)
        {
            ZY_WARNS() << " LOD " << i << " refs = " << mLODRefs[i] << ZY_ENDL;
            mLODRefs[i] = 0;
            mVolumeLODs[i] = nullptr;
        }
    }
    ZY_WARNS() << mVolumeParams << ZY_ENDL;
    return false;
}

std::int32_t ZyVolumeLODGroup::getDetailFromTan(float tan)
{
    for (std::int32_t i = 0; i < NUM_LODS - 1; ++i)
    {
        if (tan <= mDetailThresholds[i])
        {
            return i;
        }
    }
    return NUM_LODS - 1;
}

float ZyVolumeLODGroup::getVolumeScaleFromDetail(std::int32_t detail) { return mDetailScales[detail]; }

std::int32_t ZyVolumeLODGroup::getVolumeDetailFromScale(float scale)
{
    for (std::int32_t i = 1; i < NUM_LODS; ++i)
    {
        if (scale < mDetailScales[i])
        {
            return i - 1;
        }
    }
    return NUM_LODS - 1;
}

ZyVolumeMgr::ZyVolumeMgr() = default;

ZyVolumeMgr::~ZyVolumeMgr()
{
    (void)cleanup();
    delete mDataMutex;
    mDataMutex = nullptr;
}

void ZyVolumeMgr::useMutex()
{
    if (!mDataMutex)
    {
        mDataMutex = new ZyMutex();
    }
}

bool ZyVolumeMgr::cleanup()
{
    ZyMutexLock lock(mDataMutex);
    bool noLeaks = true;
    for (auto& entry : mVolumeLODGroups)
    {
        if (!entry.second->cleanupRefs())
        {
            noLeaks = false;
        }
        delete entry.second;
    }
    mVolumeLODGroups.clear();
    return noLeaks;
}

ZyVolume* ZyVolumeMgr::refVolume(const ZyVolumeParams& params, std::int32_t detail)
{
    ZyMutexLock lock(mDataMutex);
    auto it = mVolumeLODGroups.find(&params);
    ZyVolumeLODGroup* group = it != mVolumeLODGroups.end() ? it->second : createNewGroup(params);
    return group->refLOD(detail);
}

ZyVolumeLODGroup* ZyVolumeMgr::getGroup(const ZyVolumeParams& params) const
{
    ZyMutexLock lock(mDataMutex);
    auto it = mVolumeLODGroups.find(&params);
    return it != mVolumeLODGroups.end() ? it->second : nullptr;
}

void ZyVolumeMgr::unrefVolume(ZyVolume* volume)
{
    if (!volume || volume->isUnique())
    {
        return;
    }
    const ZyVolumeParams* params = &volume->getParams();
    ZyMutexLock lock(mDataMutex);
    auto it = mVolumeLODGroups.find(params);
    if (it == mVolumeLODGroups.end())
    {
        ZY_ERRS() << "Warning! Tried to cleanup unknown volume type! " << *params << ZY_ENDL;
        return;
    }
    ZyVolumeLODGroup* group = it->second;
    (void)group->derefLOD(volume);
    if (group->getNumRefs() == 0)
    {
        mVolumeLODGroups.erase(it);
        delete group;
    }
}

ZyVolumeLODGroup* ZyVolumeMgr::createNewGroup(const ZyVolumeParams& params)
{
    auto* group = new ZyVolumeLODGroup(params);
    mVolumeLODGroups[group->getVolumeParams()] = group;
    return group;
}
