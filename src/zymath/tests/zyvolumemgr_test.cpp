// Tests of the shared volume cache: sharing by shape and level, hand-back, leak reports and the
// detail-level tables.
#include "zyerror.h"
#include "zyvolumemgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
ZyVolumeParams cylinderParams()
{
    ZyVolumeParams p;
    EXPECT_TRUE(p.setType(0x00, 0x10));
    return p;
}
} // namespace

TEST(ZyVolumeMgr, SharesVolumesByShapeAndLevel)
{
    ZyVolumeMgr mgr;
    ZyVolume* a = mgr.refVolume(cylinderParams(), 1);
    ZyVolume* b = mgr.refVolume(cylinderParams(), 1);
    ZyVolume* c = mgr.refVolume(cylinderParams(), 3);
    ZyVolume* box = mgr.refVolume(ZyVolumeParams(), 1);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, box);
    EXPECT_FLOAT_EQ(a->getDetail(), 1.5f);
    EXPECT_FLOAT_EQ(c->getDetail(), 4.f);
    EXPECT_EQ(mgr.getGroupCount(), 2u);

    ZyVolumeLODGroup* group = mgr.getGroup(cylinderParams());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getNumRefs(), 3);
    EXPECT_EQ(group->getLODRefs(1), 2);
    EXPECT_EQ(group->getAccessCount(3), 1);

    mgr.unrefVolume(a);
    mgr.unrefVolume(b);
    EXPECT_EQ(group->getLODRefs(1), 0);
    EXPECT_EQ(mgr.refVolume(cylinderParams(), 1), a) << "an unreferenced level stays cached while the group lives";
    mgr.unrefVolume(a);
    mgr.unrefVolume(c);
    EXPECT_EQ(mgr.getGroup(cylinderParams()), nullptr);
    mgr.unrefVolume(box);
    EXPECT_EQ(mgr.getGroupCount(), 0u);
    EXPECT_TRUE(mgr.cleanup());
}

TEST(ZyVolumeMgr, UniqueVolumesAreNotManaged)
{
    ZyVolumeMgr mgr;
    ZyVolume* shared = mgr.refVolume(ZyVolumeParams(), 0);
    ZyPointer<ZyVolume> unique = new ZyVolume(ZyVolumeParams(), 1.f, false, true);
    mgr.unrefVolume(unique.get());
    EXPECT_EQ(mgr.getGroup(ZyVolumeParams())->getNumRefs(), 1);
    mgr.unrefVolume(shared);
}

TEST(ZyVolumeMgr, CleanupReportsLeakedReferences)
{
    std::vector<std::string> warnings;
    ZyError::addGenericRecorder([&](ZyError::ELevel level, const std::string& line) {
        if (level == ZyError::LEVEL_WARN)
            warnings.push_back(line);
    });
    ZyVolumeMgr mgr;
    (void)mgr.refVolume(cylinderParams(), 2);
    (void)mgr.refVolume(cylinderParams(), 2);
    EXPECT_FALSE(mgr.cleanup());
    ZyError::resetConfiguration();
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("Volume group has remaining refs:2"), std::string::npos);
    EXPECT_NE(warnings[1].find(" LOD 2 refs = 2"), std::string::npos);
    EXPECT_NE(warnings[2].find("{profileparams = {type=0"), std::string::npos);
    EXPECT_EQ(mgr.getGroupCount(), 0u);
    EXPECT_TRUE(mgr.cleanup());
}

TEST(ZyVolumeMgrDeathTest, HandingBackAnUnknownVolumeIsFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyVolumeMgr mgr;
            ZyPointer<ZyVolume> stray = new ZyVolume(ZyVolumeParams(), 1.f);
            mgr.unrefVolume(stray.get());
        },
        "Tried to cleanup unknown volume type!");
}

TEST(ZyVolumeMgr, LockedManagerFromSeveralThreads)
{
    ZyVolumeMgr mgr;
    mgr.useMutex();
    mgr.useMutex();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&mgr, t] {
            for (int i = 0; i < 20; ++i)
            {
                ZyVolumeParams p;
                EXPECT_TRUE(p.setHollow(0.1f * static_cast<float>((t + i) % 3)));
                ZyVolume* v = mgr.refVolume(p, i % 4);
                mgr.unrefVolume(v);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(mgr.getGroupCount(), 0u);
}

TEST(ZyVolumeLODGroup, DetailTables)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        std::int32_t fromTan, fromScale;
    } cases[] = {
        {0.03f, 0, 0}, {0.0301f, 1, 0}, {0.24f, 2, 0}, {0.25f, 3, 0}, {1.49f, 3, 0},
        {1.5f, 3, 1},  {2.5f, 3, 2},    {4.f, 3, 3},   {nan, 3, 3},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ZyVolumeLODGroup::getDetailFromTan(c.value), c.fromTan) << c.value;
        EXPECT_EQ(ZyVolumeLODGroup::getVolumeDetailFromScale(c.value), c.fromScale) << c.value;
    }
    EXPECT_FLOAT_EQ(ZyVolumeLODGroup::getVolumeScaleFromDetail(2), 2.5f);
}
