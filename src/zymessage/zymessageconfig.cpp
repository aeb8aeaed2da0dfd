// Queries of the message configuration and the live file behind them.
#include "zymessageconfig.h"

#include "zyerror.h"
#include "zymessageconfigfile.h"
#include "zysdserialize.h"

#include <fstream>

const char* const messageConfigFileName = "message.xml";

std::string ZyMessageConfig::sServerName;
std::string ZyMessageConfig::sConfigDir;

namespace
{
constexpr float kRefreshPeriod = 5.0f;
constexpr std::int32_t kDefaultMaxQueuedEvents = 100;

ZyMessageConfig::MessageBansHandler& bans_handler()
{
    static ZyMessageConfig::MessageBansHandler handler;
    return handler;
}

ZyMessageConfig::Flavor flavor_from_word(const std::string& word)
{
    if (word == "zysd")
    {
        return ZyMessageConfig::FLAVOR_STRUCTURED;
    }
    if (word == "template")
    {
        return ZyMessageConfig::FLAVOR_TEMPLATE;
    }
    return ZyMessageConfig::FLAVOR_UNSET;
}

// Checks the file (at most once per period) before a query answers.
ZyMessageConfigFile& checked_file()
{
    ZyMessageConfigFile& file = ZyMessageConfigFile::instance();
    (void)file.checkAndReload();
    return file;
}
} // namespace

ZyMessageConfigFile::ZyMessageConfigFile()
    : ZyLiveFile(ZyMessageConfig::sConfigDir + "/" + messageConfigFileName, kRefreshPeriod)
{
}

namespace
{
ZyMessageConfigFile* sMadeInstance = nullptr;
}

ZyMessageConfigFile& ZyMessageConfigFile::instance()
{
    // Made on first use, under the one-time guard of function statics; the path is fixed then.
    static ZyMessageConfigFile sInstance;
    sMadeInstance = &sInstance;
    return sInstance;
}

bool ZyMessageConfigFile::isMade()
{
    return sMadeInstance != nullptr;
}

bool ZyMessageConfigFile::loadFile()
{
    ZySD parsed;
    std::ifstream file(filename());
    if (file.is_open())
    {
        ZY_DEBUGS("AppInit") << "Loading message.xml file at " << filename() << ZY_ENDL;
        (void)ZySDSerialize::fromXMLEmbedded(parsed, file, false);
    }
    const ZySD& data = parsed; // read-only access: nothing is created while reading
    if (data.isUndefined())
    {
        ZY_INFOS("AppInit") << "ZyMessageConfigFile::loadFile: file missing, ill-formed, or simply undefined; "
                               "not changing the file"
                            << ZY_ENDL;
        return false;
    }
    mServerDefault = data["serverDefaults"][ZyMessageConfig::sServerName].asString();
    mMaxQueuedEvents =
        data.has("maxQueuedEvents") ? static_cast<std::int32_t>(data["maxQueuedEvents"].asInteger())
                                    : kDefaultMaxQueuedEvents;
    mMessages = data["messages"];
    loadCapBans(data);
    loadMessageBans(data);
    return true;
}

void ZyMessageConfigFile::loadCapBans(const ZySD& data)
{
    const ZySD& bans = data["capBans"];
    if (!bans.isMap())
    {
        ZY_INFOS("AppInit") << "ZyMessageConfigFile::loadCapBans: missing capBans section" << ZY_ENDL;
        return;
    }
    mCapBans = bans;
    ZY_DEBUGS("AppInit") << "ZyMessageConfigFile::loadCapBans: " << bans.size() << " ban tests" << ZY_ENDL;
}

void ZyMessageConfigFile::loadMessageBans(const ZySD& data)
{
    const ZySD& bans = data["messageBans"];
    if (!bans.isMap())
    {
        ZY_INFOS("AppInit") << "ZyMessageConfigFile::loadMessageBans: missing messageBans section" << ZY_ENDL;
        return;
    }
    mTrustedBans = bans["trusted"];
    mUntrustedBans = bans["untrusted"];
    mHasMessageBans = true;
    if (bans_handler())
    {
        bans_handler()(mTrustedBans, mUntrustedBans);
    }
}

void ZyMessageConfig::initClass(const std::string& server_name, const std::string& config_dir)
{
    sServerName = server_name;
    sConfigDir = config_dir;
    (void)ZyMessageConfigFile::instance().checkAndReload();
    ZY_DEBUGS("AppInit") << "ZyMessageConfig::initClass config file " << config_dir << "/" << messageConfigFileName
                         << ZY_ENDL;
}

ZyMessageConfig::Flavor ZyMessageConfig::getServerDefaultFlavor()
{
    return flavor_from_word(checked_file().getServerDefault());
}

ZyMessageConfig::Flavor ZyMessageConfig::getMessageFlavor(const std::string& msg_name)
{
    const ZySD& messages = checked_file().getMessages();
    return flavor_from_word(messages[msg_name]["flavor"].asString());
}

ZyMessageConfig::SenderTrust ZyMessageConfig::getSenderTrustedness(const std::string& msg_name)
{
    const ZySD& config = checked_file().getMessages()[msg_name];
    if (!config.has("trusted-sender"))
    {
        return SENDER_TRUST_UNSET;
    }
    return config["trusted-sender"].asBoolean() ? SENDER_TRUSTED : SENDER_UNTRUSTED;
}

bool ZyMessageConfig::isValidMessage(const std::string& msg_name)
{
    if (sServerName.empty())
    {
        ZY_ERRS() << "ZyMessageConfig::initClass() not called" << ZY_ENDL;
        return false;
    }
    return checked_file().getMessages().has(msg_name);
}

void ZyMessageConfig::setMessageBansHandler(MessageBansHandler handler)
{
    bans_handler() = std::move(handler);
    // Only a file already loaded has bans to hand over; asking must not make the file object,
    // whose path is fixed when it is made.
    if (bans_handler() && sMadeInstance && sMadeInstance->hasMessageBans())
    {
        bans_handler()(sMadeInstance->getTrustedBans(), sMadeInstance->getUntrustedBans());
    }
}
