// Test support: the loopback simulator peer as a child process driven over pipes.
#include "zysimtestpeer.h"

#include "zysdjson.h"

#include <boost/json/parse.hpp>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ZySimTestPeer::ZySimTestPeer(const std::vector<std::string>& flags)
{
    std::signal(SIGPIPE, SIG_IGN); // a peer that died must not take the test with it
    int to_peer[2];
    int from_peer[2];
    if (::pipe2(to_peer, O_CLOEXEC) != 0)
    {
        return;
    }
    if (::pipe2(from_peer, O_CLOEXEC) != 0)
    {
        ::close(to_peer[0]);
        ::close(to_peer[1]);
        return;
    }
    std::vector<std::string> args{"python3", scriptPath(), "--template", templatePath()};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
    {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    mPid = ::fork();
    if (mPid == 0)
    {
        ::dup2(to_peer[0], STDIN_FILENO);
        ::dup2(from_peer[1], STDOUT_FILENO);
        ::execvp("python3", argv.data());
        ::_exit(127);
    }
    ::close(to_peer[0]);
    ::close(from_peer[1]);
    mToPeer = to_peer[1];
    mFromPeer = from_peer[0];
    if (mPid < 0)
    {
        return;
    }
    std::string first;
    if (readLine(first, std::chrono::seconds(20)) && first.rfind("PORT ", 0) == 0)
    {
        mPort = static_cast<std::uint16_t>(std::atoi(first.c_str() + 5));
    }
}

ZySimTestPeer::~ZySimTestPeer()
{
    if (mPid > 0)
    {
        (void)command("QUIT", std::chrono::seconds(2));
        int status = 0;
        bool exited = false;
        for (int i = 0; i < 200 && !exited; ++i)
        {
            exited = ::waitpid(mPid, &status, WNOHANG) == mPid;
            if (!exited)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (!exited)
        {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, &status, 0);
        }
    }
    if (mToPeer >= 0)
    {
        ::close(mToPeer);
    }
    if (mFromPeer >= 0)
    {
        ::close(mFromPeer);
    }
}

ZyHost ZySimTestPeer::host() const
{
    return ZyHost("127.0.0.1", mPort);
}

std::string ZySimTestPeer::scriptPath()
{
    return std::string(ZY_SOURCE_ROOT) + "tools/sim_test_peer.py";
}

std::string ZySimTestPeer::templatePath()
{
    return std::string(ZY_SOURCE_ROOT) + "data/app_settings/message_template.msg";
}

bool ZySimTestPeer::readLine(std::string& line, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true)
    {
        std::size_t end = mPending.find('\n');
        if (end != std::string::npos)
        {
            line = mPending.substr(0, end);
            mPending.erase(0, end + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || mFromPeer < 0)
        {
            return false;
        }
        pollfd pfd{mFromPeer, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
        {
            return false;
        }
        char buffer[4096];
        ssize_t got = ::read(mFromPeer, buffer, sizeof(buffer));
        if (got <= 0)
        {
            return false; // the peer is gone
        }
        mPending.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string ZySimTestPeer::command(const std::string& line, std::chrono::milliseconds timeout)
{
    if (mToPeer < 0)
    {
        return std::string();
    }
    std::string text = line + "\n";
    if (::write(mToPeer, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    {
        return std::string();
    }
    std::string reply;
    return readLine(reply, timeout) ? reply : std::string();
}

int ZySimTestPeer::receivedCount(const std::string& name)
{
    std::string reply = command(name.empty() ? "RECEIVED" : "RECEIVED " + name);
    return ok(reply) ? std::atoi(value(reply).c_str()) : -1;
}

bool ZySimTestPeer::waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

ZySD ZySimTestPeer::queryJson(const std::string& line)
{
    std::string reply = command(line);
    if (!ok(reply))
    {
        return ZySD();
    }
    boost::system::error_code error;
    boost::json::value json = boost::json::parse(value(reply), error);
    return error ? ZySD() : ZysdFromJson(json);
}

std::int64_t ZySimTestPeer::send(const std::string& name, const std::string& flags, const std::string& json)
{
    std::string reply = command("SEND " + name + " " + (flags.empty() ? "-" : flags) + " " + json);
    return ok(reply) ? std::atoll(value(reply).c_str()) : -1;
}

bool ZySimTestPeer::set(const std::string& option, const std::string& value)
{
    return command("SET " + option + " " + value) == "OK";
}
