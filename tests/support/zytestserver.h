// Test support: runs a peer program (a loopback server) as a child process while a test needs
// it, and learns the port the program announces on its standard output.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class ZyTestServer
{
public:
    /// Starts argv[0] (searched on PATH) with the rest as its arguments and waits up to timeoutMs
    /// for an output line that begins with portPrefix followed by the port number.
    explicit ZyTestServer(const std::vector<std::string>& argv, const std::string& portPrefix = "PORT ",
                          int timeoutMs = 20000)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const int spawned = posix_spawnp(&mPid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        mOutput = fds[0];
        if (spawned != 0)
        {
            mPid = -1;
            return;
        }
        readPort(portPrefix, timeoutMs);
    }

    /// The Python script under the source tree's tools/ folder, run with python3.
    static std::vector<std::string> pythonTool(const std::string& script, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> argv{"python3", "-u", std::string(ZY_SOURCE_ROOT) + "tools/" + script};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

    ~ZyTestServer() { stop(); }
    ZyTestServer(const ZyTestServer&) = delete;
    ZyTestServer& operator=(const ZyTestServer&) = delete;

    bool started() const { return mPort > 0; }
    int port() const { return mPort; }
    /// "http://127.0.0.1:<port>" followed by path.
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(mPort) + path;
    }

    /// Ends the program: a polite signal first, a forceful one when it lingers.
    void stop()
    {
        if (mPid > 0)
        {
            kill(mPid, SIGTERM);
            int status = 0;
            bool ended = false;
            for (int i = 0; i < 200 && !ended; ++i)
            {
                ended = waitpid(mPid, &status, WNOHANG) == mPid;
                if (!ended)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (!ended)
            {
                kill(mPid, SIGKILL);
                waitpid(mPid, &status, 0);
            }
            mPid = -1;
        }
        if (mOutput >= 0)
        {
            close(mOutput);
            mOutput = -1;
        }
        mPort = 0;
    }

private:
    void readPort(const std::string& prefix, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        while (std::chrono::steady_clock::now() < deadline)
        {
            pollfd pfd{mOutput, POLLIN, 0};
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count());
            if (poll(&pfd, 1, left > 0 ? left : 0) <= 0)
                break;
            char c;
            if (read(mOutput, &c, 1) != 1)
                break;
            if (c != '\n')
            {
                line.push_back(c);
                continue;
            }
            if (line.compare(0, prefix.size(), prefix) == 0)
            {
                mPort = std::atoi(line.c_str() + prefix.size());
                return;
            }
            line.clear();
        }
    }

    pid_t mPid = -1;
    int mOutput = -1;
    int mPort = 0;
};
