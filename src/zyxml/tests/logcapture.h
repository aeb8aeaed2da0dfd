// Test helper: collects the log lines written while a test runs, in a folder of its own.
#pragma once

#include "zyerror.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class LogCaptureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        ZyError::addGenericRecorder([this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
        mDir = std::filesystem::path(std::getenv("TMPDIR")) / "case" /
               testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override { ZyError::resetConfiguration(); }

    std::string path(const std::string& name = std::string()) const
    {
        return name.empty() ? mDir.string() : (mDir / name).string();
    }
    void write(const std::string& name, const std::string& bytes = "x") const
    {
        std::filesystem::create_directories((mDir / name).parent_path());
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    bool logged(const std::string& text) const
    {
        for (const auto& line : mLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> mLines;
    std::filesystem::path mDir;
};
