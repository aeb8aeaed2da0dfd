// Test support: runs a peer program (a loopback server) as a child process while a test needs
// it, and learns the port the program announces on its standard output.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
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
        mPid = spawn(argv, actions);
        close(fds[1]);
        mOutput = fds[0];
        if (mPid < 0)
            return;
        readPort(portPrefix, timeoutMs);
    }

    /// A server that does not announce its port: it is told one (see freePort) and counts as
    /// started once 127.0.0.1:port accepts connections. Its standard output and error go to
    /// outputFile (appended) when given, else nowhere.
    struct Listening
    {
        int port;
        std::string outputFile;
    };
    ZyTestServer(const std::vector<std::string>& argv, const Listening& listening, int timeoutMs = 20000)
    {
        const int out = open(listening.outputFile.empty() ? "/dev/null" : listening.outputFile.c_str(),
                             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out < 0)
            return;
        mPid = spawnWithOutput(argv, out);
        close(out);
        if (mPid < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline && running())
        {
            if (accepts(listening.port))
            {
                mPort = listening.port;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    /// Starts argv[0] (searched on PATH) with the rest as its arguments and the given file
    /// actions, which it then destroys; the child's pid, or -1 when it could not be started.
    static pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t& actions)
    {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }

    /// The same with the child's standard output and error going to the descriptor `out`
    /// (still the caller's to close).
    static pid_t spawnWithOutput(const std::vector<std::string>& argv, int out)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
        return spawn(argv, actions);
    }

    /// A TCP port on 127.0.0.1 that was free a moment ago, for a server to be told to use.
    static int freePort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        int port = 0;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
        if (fd >= 0)
            close(fd);
        return port;
    }

    /// Whether 127.0.0.1:port takes a TCP connection now.
    static bool accepts(int port)
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        close(fd);
        return ok;
    }

    /// True while the program has not exited.
    bool running()
    {
        if (mPid <= 0)
            return false;
        int status = 0;
        if (waitpid(mPid, &status, WNOHANG) == mPid)
        {
            mPid = -1;
            return false;
        }
        return true;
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
