// Test support: starts the loopback simulator peer (tools/sim_test_peer.py) as a child process
// on a free UDP port of 127.0.0.1 and talks to it over its stdin/stdout control lines.
//
//     ZySimTestPeer peer;                       // or ZySimTestPeer peer({"--ack-mode", "append"});
//     ASSERT_TRUE(peer.started());
//     ZyHost where = peer.host();               // send datagrams here
//     peer.command("SET pings off");            // "OK" / "OK <value>" / "ERR <why>"
//     EXPECT_TRUE(peer.waitFor([&] { return peer.receivedCount("StartPingCheck") == 1; }));
//
// The commands are listed at the top of the script. Every reply is one line; a peer that does
// not answer within the timeout gives an empty reply, never a hang.
#pragma once

#include "zyhost.h"
#include "zysd.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class ZySimTestPeer
{
public:
    /// Extra command-line flags for the script (--silent, --no-acks, --ack-mode MODE).
    explicit ZySimTestPeer(const std::vector<std::string>& flags = {});
    ~ZySimTestPeer();
    ZySimTestPeer(const ZySimTestPeer&) = delete;
    ZySimTestPeer& operator=(const ZySimTestPeer&) = delete;

    bool started() const { return mPort != 0; }
    std::uint16_t port() const { return mPort; }
    /// 127.0.0.1 and the peer's port.
    ZyHost host() const;

    /// Sends one command line and returns the reply line, "" when none came in time.
    std::string command(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// Whether a reply reports success, and its text after "OK ".
    static bool ok(const std::string& reply) { return reply.rfind("OK", 0) == 0; }
    static std::string value(const std::string& reply) { return reply.size() > 3 ? reply.substr(3) : ""; }

    /// Valid messages the peer received, of the given name (all when empty); -1 on no answer.
    int receivedCount(const std::string& name = std::string());
    /// The JSON answer of a command (LAST, EVENTS, UNACKED, MESSAGES) as structured data;
    /// undefined when the command failed.
    ZySD queryJson(const std::string& line);
    /// The last message of that name the peer received: "name", "seq", "flags", "acks" and
    /// "fields" (block name -> array of instances, each variable name -> value).
    ZySD lastMessage(const std::string& name) { return queryJson("LAST " + name); }
    /// The peer's counters: "datagrams", "duplicates", "malformed", "unknown", "short", ...
    ZySD events() { return queryJson("EVENTS"); }
    /// Builds and sends a message ("r" in flags: reliable, "z": zero-code); the sequence number
    /// it used, or -1 when refused.
    std::int64_t send(const std::string& name, const std::string& flags = "-", const std::string& json = "{}");
    /// SET option value; true when accepted.
    bool set(const std::string& option, const std::string& value);
    /// Polls cond every few milliseconds until it holds or the timeout passes (a real peer runs
    /// in its own process, so this is the one place a test waits on wall time).
    static bool waitFor(const std::function<bool()>& cond,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

    static std::string scriptPath();
    static std::string templatePath();

private:
    bool readLine(std::string& line, std::chrono::milliseconds timeout);

    pid_t mPid = -1;
    int mToPeer = -1;
    int mFromPeer = -1;
    std::uint16_t mPort = 0;
    std::string mPending;
};
