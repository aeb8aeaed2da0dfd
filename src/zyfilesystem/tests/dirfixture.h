// Test helper: a Linux directory layout built inside the test's own folder.
#pragma once

#include "zydir_linux.h"

#include "zyfolderlogtest.h"

#include <memory>
#include <unistd.h>

class DirLayoutTest : public ZyFolderLogTest
{
protected:
    void SetUp() override
    {
        ZyFolderLogTest::SetUp();
        ZyDir_Linux::Environment env;
        env.executable = path("install/bin/orvanta");
        env.dataHome = path("data");
        env.cacheHome = path("cache");
        env.tempBases = {path("run")};
        env.uid = ::getuid();
        std::filesystem::create_directories(env.dataHome);
        std::filesystem::create_directories(env.cacheHome);
        std::filesystem::create_directories(env.tempBases[0]);
        mDirs = std::make_unique<ZyDir_Linux>(env);
    }

    std::unique_ptr<ZyDir_Linux> mDirs;
};
