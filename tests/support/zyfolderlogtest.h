// Test support: a test that captures its log and works in an empty folder of its own.
#pragma once

#include "zylogcapture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class ZyFolderLogTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        mDir = std::filesystem::path(std::getenv("TMPDIR")) / "case" /
               testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
    }

    // The test's folder, or a path inside it.
    std::string path(const std::string& name = std::string()) const
    {
        return name.empty() ? mDir.string() : (mDir / name).string();
    }
    // Writes a file (and the folders above it) inside the test's folder.
    void write(const std::string& name, const std::string& bytes = "x") const
    {
        std::filesystem::create_directories((mDir / name).parent_path());
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    std::filesystem::path mDir;
};
