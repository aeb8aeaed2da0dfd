// Test support: what a test of real threads sets up while it runs: a master trace recorder that
// every thread's recorder reports to, and a 1 ms shutdown poll so that stopping a thread does
// not wait out the real poll interval. Undone in reverse order when it goes.
#pragma once

#include "zythread.h"
#include "zytracethreadrecorder.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

class ZyThreadTestEnv
{
public:
    ZyThreadTestEnv() : mMaster(std::make_unique<ZyTrace::ThreadRecorder>())
    {
        ZyTrace::set_master_thread_recorder(mMaster.get());
        ZyThread::setShutdownPollSleep(
            [](std::uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    }
    ~ZyThreadTestEnv()
    {
        ZyThread::setShutdownPollSleep(nullptr);
        ZyTrace::set_master_thread_recorder(nullptr);
    }
    ZyThreadTestEnv(const ZyThreadTestEnv&) = delete;
    ZyThreadTestEnv& operator=(const ZyThreadTestEnv&) = delete;

    ZyTrace::ThreadRecorder* master() const { return mMaster.get(); }

private:
    std::unique_ptr<ZyTrace::ThreadRecorder> mMaster;
};
