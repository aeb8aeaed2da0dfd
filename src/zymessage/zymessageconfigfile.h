// The one live copy of the message configuration file, reloaded when the file changes.
#pragma once

#include "zylivefile.h"
#include "zysd.h"

#include <cstdint>
#include <string>

extern const char* const messageConfigFileName; // "message.xml"

class ZyMessageConfigFile : public ZyLiveFile
{
public:
    /// The one instance, created on first use with the configured directory of that moment;
    /// its filename() (the directory, "/" and "message.xml") is fixed then.
    static ZyMessageConfigFile& instance();
    /// Whether the one instance has been made yet; asking does not make it.
    static bool isMade();

    void loadCapBans(const ZySD& data);
    void loadMessageBans(const ZySD& data);

    const ZySD& getMessages() const { return mMessages; }
    const std::string& getServerDefault() const { return mServerDefault; }
    const ZySD& getCapBans() const { return mCapBans; }
    std::int32_t getMaxQueuedEvents() const { return mMaxQueuedEvents; }
    const ZySD& getTrustedBans() const { return mTrustedBans; }
    const ZySD& getUntrustedBans() const { return mUntrustedBans; }
    bool hasMessageBans() const { return mHasMessageBans; }

protected:
    [[nodiscard]] bool loadFile() override;

private:
    ZyMessageConfigFile();

    ZySD mMessages;
    std::string mServerDefault;
    ZySD mCapBans;
    std::int32_t mMaxQueuedEvents = 0;
    // The bans of the last load that had them, for a message system that comes later.
    ZySD mTrustedBans;
    ZySD mUntrustedBans;
    bool mHasMessageBans = false;
};
