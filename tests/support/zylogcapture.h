// Test support: captures the log lines written while a test runs, from any thread, and puts the
// log configuration back to its defaults afterwards.
#pragma once

#include "zyerror.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Collects every log line written while it lives; on destruction it stops recording and resets
// the log configuration, so no test leaves its tag levels or recorders to the next one.
class ZyLogCapture
{
public:
    ZyLogCapture()
    {
        mRecorder = ZyError::addGenericRecorder(
            [this](ZyError::ELevel, const std::string& line)
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mLines.push_back(line);
            });
    }
    ~ZyLogCapture()
    {
        ZyError::removeRecorder(mRecorder);
        ZyError::resetConfiguration();
    }
    ZyLogCapture(const ZyLogCapture&) = delete;
    ZyLogCapture& operator=(const ZyLogCapture&) = delete;

    // How many captured lines contain the text.
    int count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        int found = 0;
        for (const std::string& line : mLines)
            found += line.find(text) != std::string::npos;
        return found;
    }
    bool contains(const std::string& text) const { return count(text) > 0; }

    // A copy of the lines captured so far, oldest first.
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
    ZyError::RecorderPtr mRecorder;
};

// A test that starts from the default log configuration and captures its log while it runs.
class ZyLogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        mLog.emplace();
    }
    void TearDown() override { mLog.reset(); }

    std::vector<std::string> lines() const { return mLog->lines(); }
    bool logged(const std::string& text) const { return mLog->contains(text); }
    void clearLog() { mLog->clear(); }

    std::optional<ZyLogCapture> mLog;
};
