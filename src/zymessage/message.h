// The message system: the one object through which the application speaks the template-driven
// UDP protocol. It owns the templates, the handler and exception-callback tables, the message
// clock, the circuit codes and the traffic statistics; gMessageSystem reaches it.
#pragma once

#include "zyerror.h"
#include "zyhost.h"
#include "zymessagetemplate.h"
#include "zypounceable.h"
#include "zytimer.h"
#include "zyuuid.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class ZyMessageReader;

/// Receive-side trouble for which the application can register a callback.
enum EMessageException
{
    MEX_UNREGISTERED_MESSAGE = 0,
    MEX_PACKET_TOO_SHORT = 1,
    MEX_RAN_OFF_END_OF_PACKET = 2,
    MEX_WROTE_PAST_BUFFER_SIZE = 3
};

/// Status codes given to the callback of a reliable send.
constexpr int32_t ZY_ERR_NOERR = 0;
constexpr int32_t ZY_ERR_TCP_TIMEOUT = -23016;
constexpr int32_t ZY_ERR_CIRCUIT_GONE = -23017;

/// Told about every accepted "UseCircuitCode", with the sender and the agent id it carried.
class ZyUseCircuitCodeResponder
{
public:
    virtual ~ZyUseCircuitCodeResponder() = default;
    virtual void circuitCodeUsed(const ZyHost& host, const ZyUUID& agent) = 0;
};

class ZyMessageSystem
{
    ZY_LOG_CLASS(ZyMessageSystem);

public:
    typedef void (*msg_exception_callback)(ZyMessageSystem*, void*, EMessageException);
    typedef std::map<const char*, ZyMessageTemplate*> message_template_name_map_t;
    typedef std::map<uint32_t, ZyMessageTemplate*> message_template_number_map_t;

    /// Microseconds of the process clock; tests put a clock of their own here.
    typedef uint64_t (*process_clock_t)();

    static constexpr int32_t MAX_MESSAGE_COUNT_NUM = 1024;
    static constexpr int32_t MAX_BUFFER_SIZE = 8192;

    ZyMessageSystem(const std::string& filename, uint32_t port, int32_t version_major,
                    int32_t version_minor, int32_t version_patch, bool failure_is_fatal,
                    float circuit_heartbeat_interval, float circuit_timeout);
    virtual ~ZyMessageSystem();
    ZyMessageSystem(const ZyMessageSystem&) = delete;
    ZyMessageSystem& operator=(const ZyMessageSystem&) = delete;

    // Templates and handlers.
    void loadTemplateFile(const std::string& filename, bool failure_is_fatal);
    void addTemplate(ZyMessageTemplate* templatep);
    /// The template of an interned name, or none.
    ZyMessageTemplate* findTemplate(const char* name) const;
    ZyMessageTemplate* findTemplate(uint32_t number) const;
    void setHandlerFuncFast(const char* name, ZyMessageTemplate::message_handler_func_t handler,
                            void* user_data = nullptr);
    void setHandlerFunc(const char* name, ZyMessageTemplate::message_handler_func_t handler,
                        void* user_data = nullptr);
    /// Runs the handler of a message delivered outside the UDP road; false when none ran.
    bool callHandler(const char* name, bool trusted_source, ZyMessageSystem* msgsystem);
    void setExceptionFunc(EMessageException exception, msg_exception_callback func, void* data = nullptr);
    bool callExceptionFunc(EMessageException exception);
    [[nodiscard]] bool isTrustedMessage(const std::string& name) const;

    const message_template_name_map_t& getTemplatesByName() const { return mMessageTemplates; }
    const message_template_number_map_t& getTemplatesByNumber() const { return mMessageNumbers; }
    float getMessageFileVersionNumber() const { return mMessageFileVersionNumber; }

    // The message clock.
    static double getMessageTimeSeconds(bool update = false);
    static uint64_t getMessageTimeUsecs(bool update = false);
    /// Replaces the process clock (nullptr: the real one again).
    static void setProcessClock(process_clock_t clock);
    /// The process clock in microseconds.
    static uint64_t processClockUsecs();

    // Circuit codes.
    [[nodiscard]] bool addCircuitCode(uint32_t code, const ZyUUID& session_id);
    uint32_t getOurCircuitCode() const { return mOurCircuitCode; }
    void setOurCircuitCode(uint32_t code) { mOurCircuitCode = code; }
    bool hasCircuitCode(uint32_t code) const { return mCircuitCodes.count(code) != 0; }
    /// The session announced with a code; the null id for an unknown code.
    ZyUUID getCircuitCodeSession(uint32_t code) const
    {
        auto found = mCircuitCodes.find(code);
        return found == mCircuitCodes.end() ? ZyUUID() : found->second;
    }
    static uint64_t hostKey(const ZyHost& host)
    {
        return (static_cast<uint64_t>(host.getAddress()) << 32) | host.getPort();
    }
    static ZyHost hostFromKey(uint64_t key)
    {
        return ZyHost(static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key & 0xFFFFFFFF));
    }

    // Trust digests over the shared secret. Both ends of a circuit must use the same window
    // and separator.
    static constexpr int32_t TRUST_TIME_WINDOW = 3;
    static constexpr char DIGEST_SEPARATOR = ':';
    static bool generateDigestForNumberAndUUIDs(char* digest, uint32_t number, const ZyUUID& id1,
                                                const ZyUUID& id2);
    [[nodiscard]] static bool generateDigestForWindowAndUUIDs(char* digest, int32_t window,
                                                              const ZyUUID& id1, const ZyUUID& id2);
    [[nodiscard]] static bool isMatchingDigestForWindowAndUUIDs(const char* digest, int32_t window,
                                                                const ZyUUID& id1, const ZyUUID& id2);
    /// Whole seconds since 1970 as the digests count them; tests may replace it.
    typedef uint32_t (*digest_clock_t)();
    static void setDigestClock(digest_clock_t clock);

    // Statistics and logs.
    void startLogging();
    void stopLogging();
    bool getVerboseLog() const { return mVerboseLog; }
    void dumpReceiveCounts();
    void summarizeLogs(std::ostream& str);
    void setMaxMessageTime(float seconds) { mMaxMessageTime = seconds; }
    void setMaxMessageCounts(int32_t counts) { mMaxMessageCounts = counts; }
    int32_t getReceiveRecordsUsed() const { return mNumMessageCounts; }

    // Error state after construction.
    bool isOK() const { return !mbError; }
    int32_t getErrorCode() const { return mErrorCode; }

    /// Who ran the current message's receive: the reader the accessors read from.
    ZyMessageReader* mMessageReader = nullptr;

    // Traffic counters (read by the summary, kept by the send path, receive loop and circuits).
    int64_t mTotalBytesIn = 0;
    int64_t mTotalBytesOut = 0;
    uint32_t mPacketsIn = 0;
    uint32_t mPacketsOut = 0;
    uint32_t mReliablePacketsIn = 0;
    uint32_t mReliablePacketsOut = 0;
    uint32_t mCompressedPacketsIn = 0;
    uint32_t mCompressedPacketsOut = 0;
    int64_t mUncompressedBytesIn = 0;
    int64_t mCompressedBytesIn = 0;
    int64_t mUncompressedBytesOut = 0;
    int64_t mCompressedBytesOut = 0;
    uint32_t mSendPacketFailureCount = 0;
    uint32_t mDroppedPackets = 0;
    uint32_t mResentPackets = 0;
    uint32_t mFailedResendPackets = 0;
    uint32_t mOffCircuitPackets = 0;
    uint32_t mInvalidOnCircuitPackets = 0;
    int32_t mUnackedListDepth = 0;
    int32_t mUnackedListSize = 0;

    bool mVerboseLog = false;
    bool mProtected = true;

protected:
    /// Files one receive record; false (with its warning) when all records are used.
    bool recordReceive(uint32_t message_number, int32_t bytes, bool invalid, bool lower_case_warning);

    struct MessageCount
    {
        uint32_t mMessageNum = 0;
        int32_t mMessageBytes = 0;
        bool mInvalid = false;
    };

    // Templates.
    message_template_name_map_t mMessageTemplates;
    message_template_number_map_t mMessageNumbers;
    float mMessageFileVersionNumber = 0.f;

    int32_t mVersionMajor;
    int32_t mVersionMinor;
    int32_t mVersionPatch;
    uint32_t mPort;

    // Circuit codes.
    std::map<uint32_t, ZyUUID> mCircuitCodes;
    uint32_t mOurCircuitCode = 0;
    std::map<uint64_t, uint32_t> mIPPortToCircuitCode;
    std::map<uint32_t, uint64_t> mCircuitCodeToIPPort;

    // Clock.
    double mMessageTime = 0.0;
    double mCircuitPrintTime = 0.0;
    float mCircuitPrintFreq = 60.f;
    double mResendDumpTime = 0.0;

    // Statistics.
    std::array<MessageCount, MAX_MESSAGE_COUNT_NUM> mMessageCountList{};
    int32_t mNumMessageCounts = 0;
    float mReceiveTime = 0.f;
    float mMaxMessageTime = 1.f;
    int32_t mMaxMessageCounts = 200;
    double mMessageCountTime = 0.0;
    ZyTimer mMessageSystemTimer;

    // Error state.
    bool mbError = false;
    int32_t mErrorCode = 0;

    std::map<EMessageException, std::pair<msg_exception_callback, void*>> mExceptionCallbacks;

    /// Templates whose number a later template took over: still filed by name, owned here.
    std::vector<std::unique_ptr<ZyMessageTemplate>> mOrphanedTemplates;
};

extern ZyPounceable<ZyMessageSystem*> gMessageSystem;
/// The shared secret of trusted circuits, set by start_messaging_system.
extern std::string g_shared_secret;

/// The shared secret: g_shared_secret, else the application option "shared_secret", else empty.
std::string get_shared_secret();

/// A handler that accepts a message and does nothing with it.
void null_message_callback(ZyMessageSystem* msgsystem, void* user_data);

[[nodiscard]] bool start_messaging_system(const std::string& template_name, uint32_t port,
                                          int32_t version_major, int32_t version_minor,
                                          int32_t version_patch, bool b_dump_prehash_file,
                                          const std::string& secret,
                                          ZyUseCircuitCodeResponder* responder, bool failure_is_fatal,
                                          float circuit_heartbeat_interval, float circuit_timeout);
void end_messaging_system(bool print_summary = true);
