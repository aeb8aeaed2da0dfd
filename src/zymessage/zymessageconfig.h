// The message configuration file "message.xml": per message, whether it travels as a template
// message over UDP or as structured data over HTTP, whether its sender must be trusted, and the
// message bans. Re-read when it changes, at most every 5 seconds.
#pragma once

#include "zysd.h"

#include <functional>
#include <string>

class ZyMessageConfig
{
public:
    enum Flavor
    {
        FLAVOR_UNSET = 0,
        FLAVOR_STRUCTURED = 1,
        FLAVOR_TEMPLATE = 2
    };
    enum SenderTrust
    {
        SENDER_TRUST_UNSET = 0,
        SENDER_UNTRUSTED = 1,
        SENDER_TRUSTED = 2
    };

    /// Receives the "trusted" and "untrusted" ban maps of each successful load.
    using MessageBansHandler = std::function<void(const ZySD& trusted, const ZySD& untrusted)>;

    /// Stores the server name and the directory of the file and loads the file.
    static void initClass(const std::string& server_name, const std::string& config_dir);
    static Flavor getServerDefaultFlavor();
    static Flavor getMessageFlavor(const std::string& msg_name);
    static SenderTrust getSenderTrustedness(const std::string& msg_name);
    /// Whether the file lists the message; fatal before initClass.
    static bool isValidMessage(const std::string& msg_name);
    /// The message system installs the receiver of the bans (its setMessageBans); a load with
    /// none installed keeps the bans for the next installation.
    static void setMessageBansHandler(MessageBansHandler handler);

    static const std::string& getServerName() { return sServerName; }
    static const std::string& getConfigDir() { return sConfigDir; }

private:
    friend class ZyMessageConfigFile;
    static std::string sServerName;
    static std::string sConfigDir;
};
