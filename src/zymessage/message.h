// The message system: the one object through which the application speaks the template-driven
// UDP protocol. It owns the templates, the handler and exception-callback tables, the message
// clock, the circuit codes and the traffic statistics; gMessageSystem reaches it.
#pragma once

#include "zycircuit.h"
#include "zycircuitservices.h"
#include "zyerror.h"
#include "zyhost.h"
#include "zyhttpnode.h"
#include "zymessagetemplate.h"
#include "zypounceable.h"
#include "zyreliablepacket.h"
#include "zysd.h"
#include "zytimer.h"
#include "zyuuid.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

struct apr_pollfd_t;
class ZyMessageBuilder;
class ZyMessageReader;
class ZyPacketRing;
class ZyQuaternion;
class ZySDMessageBuilder;
class ZySDMessageReader;
class ZyTemplateMessageBuilder;
class ZyTemplateMessageReader;
class ZyVector3;
class ZyVector3d;
class ZyVector4;
namespace boost::fibers
{
class mutex;
}
class ZyMessageSystem;

/// Receive-side trouble for which the application can register a callback.
enum EMessageException
{
    MEX_UNREGISTERED_MESSAGE = 0,
    MEX_PACKET_TOO_SHORT = 1,
    MEX_RAN_OFF_END_OF_PACKET = 2,
    MEX_WROTE_PAST_BUFFER_SIZE = 3
};

/// A message kept as structured data for sending later.
struct ZyStoredMessage
{
    ZyStoredMessage(const std::string& name, const ZySD& message) : mMessage(message), mName(name) {}
    ZySD mMessage;
    std::string mName;
};
typedef std::shared_ptr<ZyStoredMessage> ZyStoredMessagePtr;

/// What can send a stored message to a host.
class ZyMessageSenderInterface
{
public:
    virtual ~ZyMessageSenderInterface() = default;
    virtual bool sendMessage(const ZyHost& host, ZyStoredMessagePtr message) = 0;
};

/// Holds the reader lock of the message system with a reader as the current one; releasing it
/// leaves no current reader. Coroutines of one thread wait for each other here.
class LockMessageReader
{
public:
    LockMessageReader(ZyMessageSystem* system, ZyMessageReader* reader);
    ~LockMessageReader();
    LockMessageReader(const LockMessageReader&) = delete;
    LockMessageReader& operator=(const LockMessageReader&) = delete;

private:
    ZyMessageSystem* mSystem;
    bool mLocked = false;
};

/// The reader lock of the receive loop, with the template reader current.
class LockMessageChecker : public LockMessageReader
{
public:
    explicit LockMessageChecker(ZyMessageSystem* system);
};

/// Told about every accepted "UseCircuitCode", with the sender and the agent id it carried.
class ZyUseCircuitCodeResponder
{
public:
    virtual ~ZyUseCircuitCodeResponder() = default;
    virtual void circuitCodeUsed(const ZyHost& host, const ZyUUID& agent) = 0;
};

class ZyMessageSystem : public ZyMessageSenderInterface, public ZyCircuitServices
{
    ZY_LOG_CLASS(ZyMessageSystem);
    friend class LockMessageReader;
    friend class LockMessageChecker;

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
    ~ZyMessageSystem() override;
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

    // Sending (the message being built goes to one of the two builders).
    void newMessageFast(const char* name);
    void newMessage(const char* name);
    void nextBlockFast(const char* blockname);
    void nextBlock(const char* blockname);
    bool isSendFullFast(const char* blockname = nullptr);
    bool isSendFull(const char* blockname = nullptr);
    void clearMessage();
    int32_t getCurrentSendTotal() const;
    /// Reliable send with three tries and a timeout from the circuit's ping.
    int32_t sendReliable(const ZyHost& host);
    int32_t sendReliable(const ZyHost& host, int32_t retries, bool ping_based_retries, float timeout,
                         ZyReliableCallback callback, void* callback_data);
    /// The packet length for UDP, 1 for a message handed to HTTP, 0 when refused.
    int32_t sendMessage(const ZyHost& host);
    bool sendMessage(const ZyHost& host, ZyStoredMessagePtr message) override;
    /// Launches the post of a structured-data message to the host's capability; false for an
    /// invalid host.
    bool sendMessage(const ZyHost& host, const char* name, const ZySD& message);
    /// The coroutine body of that post: tells the callback 0 on success, else the timeout code.
    static void sendUntrustedSimulatorMessageCoro(std::string url, std::string name, ZySD message,
                                                  std::function<void(int32_t)> callback);
    bool isReliableSend() const { return mSendReliable; }
    const ZyReliablePacketParams& getReliablePacketParams() const { return mReliablePacketParams; }

    // Fields of the message being built and of the message being read.
    void addBinaryDataFast(const char* varname, const void* data, int32_t size);
    void addBinaryData(const char* varname, const void* data, int32_t size);
    void addS8Fast(const char* varname, int8_t v);
    void addS8(const char* varname, int8_t v);
    void addU8Fast(const char* varname, uint8_t v);
    void addU8(const char* varname, uint8_t v);
    void addS16Fast(const char* varname, int16_t v);
    void addU16Fast(const char* varname, uint16_t v);
    void addS32Fast(const char* varname, int32_t v);
    void addS32(const char* varname, int32_t v);
    void addU32Fast(const char* varname, uint32_t v);
    void addU32(const char* varname, uint32_t v);
    void addU64Fast(const char* varname, uint64_t v);
    void addU64(const char* varname, uint64_t v);
    void addF32Fast(const char* varname, float v);
    void addF32(const char* varname, float v);
    void addF64Fast(const char* varname, double v);
    void addBOOLFast(const char* varname, bool v);
    void addBOOL(const char* varname, bool v);
    void addIPAddrFast(const char* varname, uint32_t v);
    void addStringFast(const char* varname, const char* v);
    void addString(const char* varname, const char* v);
    void addStringFast(const char* varname, const std::string& v);
    void addString(const char* varname, const std::string& v);
    void addVector3Fast(const char* varname, const ZyVector3& v);
    void addVector3(const char* varname, const ZyVector3& v);
    void addVector3d(const char* varname, const ZyVector3d& v);
    void addQuatFast(const char* varname, const ZyQuaternion& v);
    void addUUIDFast(const char* varname, const ZyUUID& v);
    void addUUID(const char* varname, const ZyUUID& v);
    void getS8Fast(const char* block, const char* var, int8_t& v, int32_t blocknum = 0);
    void getS8(const char* block, const char* var, int8_t& v, int32_t blocknum = 0);
    void getU8Fast(const char* block, const char* var, uint8_t& v, int32_t blocknum = 0);
    void getU8(const char* block, const char* var, uint8_t& v, int32_t blocknum = 0);
    void getBOOLFast(const char* block, const char* var, bool& v, int32_t blocknum = 0);
    void getBOOL(const char* block, const char* var, bool& v, int32_t blocknum = 0);
    void getS16Fast(const char* block, const char* var, int16_t& v, int32_t blocknum = 0);
    void getU16Fast(const char* block, const char* var, uint16_t& v, int32_t blocknum = 0);
    void getS32Fast(const char* block, const char* var, int32_t& v, int32_t blocknum = 0);
    void getS32(const char* block, const char* var, int32_t& v, int32_t blocknum = 0);
    void getU32Fast(const char* block, const char* var, uint32_t& v, int32_t blocknum = 0);
    void getU32(const char* block, const char* var, uint32_t& v, int32_t blocknum = 0);
    void getU64Fast(const char* block, const char* var, uint64_t& v, int32_t blocknum = 0);
    void getU64(const char* block, const char* var, uint64_t& v, int32_t blocknum = 0);
    void getF32Fast(const char* block, const char* var, float& v, int32_t blocknum = 0);
    void getF32(const char* block, const char* var, float& v, int32_t blocknum = 0);
    void getF64Fast(const char* block, const char* var, double& v, int32_t blocknum = 0);
    void getVector3Fast(const char* block, const char* var, ZyVector3& v, int32_t blocknum = 0);
    void getVector3(const char* block, const char* var, ZyVector3& v, int32_t blocknum = 0);
    void getVector4Fast(const char* block, const char* var, ZyVector4& v, int32_t blocknum = 0);
    void getVector3d(const char* block, const char* var, ZyVector3d& v, int32_t blocknum = 0);
    void getQuatFast(const char* block, const char* var, ZyQuaternion& v, int32_t blocknum = 0);
    void getQuat(const char* block, const char* var, ZyQuaternion& v, int32_t blocknum = 0);
    void getUUIDFast(const char* block, const char* var, ZyUUID& v, int32_t blocknum = 0);
    void getUUID(const char* block, const char* var, ZyUUID& v, int32_t blocknum = 0);
    void getIPAddrFast(const char* block, const char* var, uint32_t& v, int32_t blocknum = 0);
    void getIPPortFast(const char* block, const char* var, uint16_t& v, int32_t blocknum = 0);
    void getStringFast(const char* block, const char* var, std::string& v, int32_t blocknum = 0);
    void getString(const char* block, const char* var, std::string& v, int32_t blocknum = 0);
    void getStringFast(const char* block, const char* var, int32_t buffer_size, char* buffer, int32_t blocknum = 0);
    void getString(const char* block, const char* var, int32_t buffer_size, char* buffer, int32_t blocknum = 0);
    void getBinaryDataFast(const char* block, const char* var, void* datap, int32_t size, int32_t blocknum = 0,
                           int32_t max_size = INT32_MAX);
    void getBinaryData(const char* block, const char* var, void* datap, int32_t size, int32_t blocknum = 0,
                       int32_t max_size = INT32_MAX);
    int32_t getNumberOfBlocksFast(const char* blockname);
    int32_t getNumberOfBlocks(const char* blockname);
    int32_t getSizeFast(const char* blockname, const char* varname);
    int32_t getSize(const char* blockname, const char* varname);
    int32_t getSizeFast(const char* blockname, int32_t blocknum, const char* varname);
    int32_t getSize(const char* blockname, int32_t blocknum, const char* varname);

    // Receiving.
    bool checkMessages(LockMessageChecker& checker, int64_t frame_count = 0);
    /// The frame loop's entry: checkMessages, then a pump pass when nothing was handled.
    bool checkAllMessages(LockMessageChecker& checker, int64_t frame_count, class ZyPumpIO* pump);
    void processAcks(LockMessageChecker& checker, float collect_time = 0.f);
    int32_t drainUdpSocket();
    void clearReceiveState();
    const ZyHost& getSender() const { return mLastSender; }
    const ZyHost& getReceivingInterface() const { return mLastReceivingIF; }
    uint32_t getCurrentRecvPacketID() const { return mCurrentRecvPacketID; }
    int32_t getReceiveSize() const;
    bool has(const char* blockname) const;
    /// Expands a zero-coded packet into the system's buffer; the size before expansion, or 0.
    int32_t zeroCodeExpand(uint8_t** data, int32_t* data_size);
    ZyCircuitData* findCircuit(const ZyHost& host, bool reset_packet_id);
    void dumpCircuitInfo();
    void dumpPacketToLog();
    ZyPacketRing& getPacketRing() { return *mPacketRing; }
    uint32_t getListenPort() const { return mPort; }
    int32_t getSocket() const { return mSocket; }
    /// The socket wrapped for polling, registered for input (nothing here polls through it).
    const apr_pollfd_t* getPollInfo() const { return mPollInfop; }
    static void processError(ZyMessageSystem* msg, void* data);

    // Receive records and the verbose receive lines.
    void logValidMsg(ZyCircuitData* cdp, const ZyHost& sender, bool recv_reliable, bool recv_resent, bool recv_acks);
    void logMsgFromInvalidCircuit(const ZyHost& sender, bool recv_reliable);
    void logTrustedMsgFromUntrustedCircuit(const ZyHost& sender);

    // Circuits.
    void enableCircuit(const ZyHost& host, bool trusted);
    void disableCircuit(const ZyHost& host);
    static void processAddCircuitCode(ZyMessageSystem* msg, void* data);
    static void processUseCircuitCode(ZyMessageSystem* msg, void* data);

    // Messages over HTTP.
    /// Routes a message that arrived over HTTP through the node tree; the outcome is dropped.
    static void dispatch(const std::string& msg_name, const ZySD& message);
    static void dispatch(const std::string& msg_name, const ZySD& message, ZyPointer<ZyHTTPNode::Response> response);
    /// Decodes binary template data posted by a trusted peer and runs its handler.
    static void dispatchTemplate(const std::string& msg_name, const ZySD& message,
                                 ZyPointer<ZyHTTPNode::Response> response);
    void setMessageBans(const ZySD& trusted, const ZySD& untrusted);
    void banUdpMessage(const std::string& name);
    void setSenderFromHttp(const ZyHost& sender) { mLastSender = sender; }
    ZySDMessageReader& getSDMessageReader() { return *mSDMessageReader; }

    // Trusted circuits.
    void sendCreateTrustedCircuit(const ZyHost& host, const ZyUUID& id1, const ZyUUID& id2);
    void reallySendDenyTrustedCircuit(const ZyHost& host);
    void queueDenyTrustedCircuit(const ZyHost& host) { mDenyTrustedCircuitSet.insert(host); }
    bool isTrustedSender(const ZyHost& host) const;
    void receivedMessageFromTrustedSender() { mReceivingTrustedService = true; }
    bool isReceivingFromTrustedService() const { return mReceivingTrustedService; }
    const ZyHost& getUntrustedInterface() const { return mUntrustedInterface; }
    bool getBlockUntrustedInterface() const { return mBlockUntrustedInterface; }

    // What the circuits ask of their owner.
    bool isVerboseLog() const override { return mVerboseLog; }
    void countResentPacket() override { ++mResentPackets; }
    void countFailedResend() override { ++mFailedResendPackets; }
    void countDroppedPacket() override { ++mDroppedPackets; }
    bool sendDatagram(int32_t socket, const uint8_t* data, int32_t size, const ZyHost& host) override;
    void sendStartPingCheck(const ZyHost& host, uint8_t ping_id, uint32_t oldest_unacked) override;
    void sendPacketAck(const ZyHost& host, const uint32_t* ids, size_t count) override;
    void cleanupTransfers(const ZyHost& host) override;

    /// The table of circuits, one per host.
    ZyCircuit mCircuitInfo;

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

    void useCircuitCode(uint32_t code, ZyUseCircuitCodeResponder* responder);
    float reliableTimeoutFor(const ZyHost& host);
    void logReceiveLine(const ZyHost& host, const char* suffix);
    uint32_t currentMessageNumber() const;

    // Send side.
    uint8_t mSendBuffer[MAX_BUFFER_SIZE];
    int32_t mSendSize = 0;
    bool mSendReliable = false;
    ZyReliablePacketParams mReliablePacketParams;
    ZyMessageBuilder* mMessageBuilder = nullptr;
    std::unique_ptr<ZyTemplateMessageBuilder> mTemplateMessageBuilder;
    std::unique_ptr<ZySDMessageBuilder> mSDMessageBuilder;

    // Receive side.
    uint8_t mTrueReceiveBuffer[MAX_BUFFER_SIZE];
    int32_t mTrueReceiveSize = 0;
    uint8_t mEncodedRecvBuffer[MAX_BUFFER_SIZE];
    uint32_t mIncomingCompressedSize = 0;
    uint32_t mCurrentRecvPacketID = 0;
    ZyHost mLastSender;
    ZyHost mLastReceivingIF;
    std::unique_ptr<ZyTemplateMessageReader> mTemplateMessageReader;
    std::unique_ptr<ZySDMessageReader> mSDMessageReader;
    std::unique_ptr<boost::fibers::mutex> mReaderMutex;
    bool mReceivingTrustedService = false;

    // Network.
    int mSocket = -1;
    apr_pollfd_t* mPollInfop = nullptr;
    std::unique_ptr<ZyPacketRing> mPacketRing;

    // Trust.
    std::set<ZyHost> mDenyTrustedCircuitSet;
    ZyHost mUntrustedInterface;
    bool mBlockUntrustedInterface = true;

    /// Templates whose number a later template took over: still filed by name, owned here.
    std::vector<std::unique_ptr<ZyMessageTemplate>> mOrphanedTemplates;
};

extern ZyPounceable<ZyMessageSystem*> gMessageSystem;
/// The shared secret of trusted circuits, set by start_messaging_system.
extern std::string g_shared_secret;
/// The template version from which the prehashed names were made.
extern const float gPrehashVersionNumber;

/// The shared secret: g_shared_secret, else the application option "shared_secret", else empty.
std::string get_shared_secret();

/// A handler that accepts a message and does nothing with it.
void null_message_callback(ZyMessageSystem* msgsystem, void* user_data);

// The built-in handlers that start registers.
void process_start_ping_check(ZyMessageSystem* msgsystem, void* user_data);
void process_complete_ping_check(ZyMessageSystem* msgsystem, void* user_data);
void open_circuit(ZyMessageSystem* msgsystem, void* user_data);
void close_circuit(ZyMessageSystem* msgsystem, void* user_data);
void process_packet_ack(ZyMessageSystem* msgsystem, void* user_data);
void process_create_trusted_circuit(ZyMessageSystem* msgsystem, void* user_data);
void process_deny_trusted_circuit(ZyMessageSystem* msgsystem, void* user_data);

[[nodiscard]] bool start_messaging_system(const std::string& template_name, uint32_t port,
                                          int32_t version_major, int32_t version_minor,
                                          int32_t version_patch, bool b_dump_prehash_file,
                                          const std::string& secret,
                                          ZyUseCircuitCodeResponder* responder, bool failure_is_fatal,
                                          float circuit_heartbeat_interval, float circuit_timeout);
void end_messaging_system(bool print_summary = true);

/// The tool mode of start: writes "../../norra/zymessage/message_prehash.h" and ".cpp" (relative
/// to the working directory) from the names interned so far, stamped with the template file's
/// version. A file that cannot be opened is skipped without a word.
void dump_prehash_files();
