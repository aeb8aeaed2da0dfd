// ZyVolumeMgr: shares generated volumes between objects of equal shape, one group per shape with
// a volume per detail level, and the tables between apparent size, detail level and scale.
#pragma once

#include "zypointer.h"
#include "zyvolume.h"

#include <cstdint>
#include <map>

class ZyMutex;

/// The volumes of one shape, one per detail level, created on first request.
class ZyVolumeLODGroup
{
public:
    static constexpr int NUM_LODS = 4;

    explicit ZyVolumeLODGroup(const ZyVolumeParams& params);
    ~ZyVolumeLODGroup();
    ZyVolumeLODGroup(const ZyVolumeLODGroup&) = delete;
    ZyVolumeLODGroup& operator=(const ZyVolumeLODGroup&) = delete;

    ZyVolume* refLOD(std::int32_t detail);
    [[nodiscard]] bool derefLOD(ZyVolume* volume);
    /// Drops remaining references with warnings; true when there were none.
    [[nodiscard]] bool cleanupRefs();

    const ZyVolumeParams* getVolumeParams() const { return &mVolumeParams; }
    std::int32_t getNumRefs() const { return mRefs; }
    std::int32_t getLODRefs(int detail) const { return mLODRefs[detail]; }
    std::int32_t getAccessCount(int detail) const { return mAccessCount[detail]; }

    static std::int32_t getDetailFromTan(float tan);
    static float getVolumeScaleFromDetail(std::int32_t detail);
    static std::int32_t getVolumeDetailFromScale(float scale);

    static const float mDetailScales[NUM_LODS];
    static const float mDetailThresholds[NUM_LODS];

private:
    ZyVolumeParams mVolumeParams;
    std::int32_t mRefs = 0;
    std::int32_t mLODRefs[NUM_LODS] = {0, 0, 0, 0};
    ZyPointer<ZyVolume> mVolumeLODs[NUM_LODS];
    std::int32_t mAccessCount[NUM_LODS] = {0, 0, 0, 0};
};

class ZyVolumeMgr
{
public:
    ZyVolumeMgr();
    virtual ~ZyVolumeMgr();
    ZyVolumeMgr(const ZyVolumeMgr&) = delete;
    ZyVolumeMgr& operator=(const ZyVolumeMgr&) = delete;

    /// Switches on the lock; the manager is then safe to use from several threads.
    void useMutex();

    virtual ZyVolumeLODGroup* getGroup(const ZyVolumeParams& params) const;
    virtual ZyVolume* refVolume(const ZyVolumeParams& params, std::int32_t detail);
    virtual void unrefVolume(ZyVolume* volume);
    /// Frees every group; true when none had references left.
    [[nodiscard]] bool cleanup();

    std::size_t getGroupCount() const { return mVolumeLODGroups.size(); }

protected:
    virtual ZyVolumeLODGroup* createNewGroup(const ZyVolumeParams& params);

private:
    struct ParamsLess
    {
        bool operator()(const ZyVolumeParams* a, const ZyVolumeParams* b) const { return *a < *b; }
    };
    std::map<const ZyVolumeParams*, ZyVolumeLODGroup*, ParamsLess> mVolumeLODGroups;
    ZyMutex* mDataMutex = nullptr;
};
