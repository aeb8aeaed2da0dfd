// Test support: runs the current test again, alone, in a fresh process of the same program when
// the message configuration file of this process was fixed at another path by an earlier test.
//
// The file object's path is fixed by the first configuration query of the process, so a test that
// needs its own configuration file cannot see it after another test got there first:
//
//     if (zyRanAloneInFreshProcess(config_path)) return;   // first statement of the test body
//
// The fresh process's output goes to the same terminal; its exit status is this test's outcome.
#pragma once

#include "zymessageconfigfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

inline bool zyRanAloneInFreshProcess(const std::string& config_path)
{
    if (!ZyMessageConfigFile::isMade() || ZyMessageConfigFile::instance().filename() == config_path)
    {
        return false;
    }
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0)
    {
        char self[] = "/proc/self/exe";
        char* argv[] = {self, filter.data(), nullptr};
        ::execv(self, argv);
        ::_exit(127);
    }
    EXPECT_GT(child, 0) << "fork failed";
    if (child <= 0)
    {
        return true;
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test failed when run alone (status " << status << "); see its output above";
    return true;
}
