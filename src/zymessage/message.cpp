// The message system's core: construction and destruction, templates, handlers and exception
// callbacks, the message clock, circuit codes, trust digests and the traffic statistics.
#include "message.h"
#include "zytransferservices.h"

#include "message_prehash.h"
#include "net.h"
#include "zyapp.h"
#include "zyapr.h"
#include "zymessageclock.h"
#include "zymessageconfig.h"
#include "zypacketring.h"
#include "zysdmessagebuilder.h"
#include "zysdmessagereader.h"
#include "zytemplatemessagebuilder.h"
#include "zytemplatemessagereader.h"

#include <apr_network_io.h>
#include <apr_poll.h>
#include <apr_portable.h>
#include <boost/fiber/mutex.hpp>
#include "zyerror.h"
#include "zyfile.h"
#include "zyformat.h"
#include "zymd5.h"
#include "zymessagestringtable.h"
#include "zymessagetemplateparser.h"
#include "zysd.h"
#include "zystring.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <vector>

ZyPounceable<ZyMessageSystem*> gMessageSystem(nullptr);
std::string g_shared_secret;
const float gPrehashVersionNumber = 2.0f;

namespace
{
const char* const SHARED_SECRET_KEY = "shared_secret";

ZyMessageSystem::process_clock_t sProcessClock = nullptr;
ZyMessageSystem::digest_clock_t sDigestClock = nullptr;

uint32_t digestClockSeconds()
{
    if (sDigestClock)
    {
        return sDigestClock();
    }
    return static_cast<uint32_t>(std::time(nullptr));
}

const char* intern(const char* name)
{
    return ZyMessageStringTable::getInstance()->getString(name);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The message clock

void ZyMessageSystem::setProcessClock(process_clock_t clock)
{
    sProcessClock = clock;
}

uint64_t ZyMessageSystem::processClockUsecs()
{
    return sProcessClock ? sProcessClock() : totalTime();
}

double ZyMessageSystem::getMessageTimeSeconds(bool update)
{
    ZyMessageSystem* system = gMessageSystem;
    if (!system)
    {
        return static_cast<double>(processClockUsecs()) / 1000000.0;
    }
    if (update)
    {
        system->mMessageTime = static_cast<double>(processClockUsecs()) / 1000000.0;
    }
    return system->mMessageTime;
}

uint64_t ZyMessageSystem::getMessageTimeUsecs(bool update)
{
    ZyMessageSystem* system = gMessageSystem;
    if (!system)
    {
        return processClockUsecs();
    }
    return static_cast<uint64_t>(getMessageTimeSeconds(update) * 1000000.0);
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

ZyMessageSystem::ZyMessageSystem(const std::string& filename, uint32_t port, int32_t version_major,
                                 int32_t version_minor, int32_t version_patch, bool failure_is_fatal,
                                 float circuit_heartbeat_interval, float circuit_timeout)
    : mCircuitInfo(circuit_heartbeat_interval, circuit_timeout, this), mVersionMajor(version_major),
      mVersionMinor(version_minor), mVersionPatch(version_patch), mPort(port)
{
    std::fill(std::begin(mSendBuffer), std::end(mSendBuffer), 0);
    std::fill(std::begin(mTrueReceiveBuffer), std::end(mTrueReceiveBuffer), 0);
    std::fill(std::begin(mEncodedRecvBuffer), std::end(mEncodedRecvBuffer), 0);
    mReaderMutex = std::make_unique<boost::fibers::mutex>();
    mPacketRing = std::make_unique<ZyPacketRing>();

    loadTemplateFile(filename, failure_is_fatal);

    mTemplateMessageBuilder = std::make_unique<ZyTemplateMessageBuilder>(mMessageTemplates);
    mSDMessageBuilder = std::make_unique<ZySDMessageBuilder>();
    mMessageBuilder = nullptr;
    mTemplateMessageReader = std::make_unique<ZyTemplateMessageReader>(mMessageNumbers);
    mTemplateMessageReader->setMessageSystem(this);
    mTemplateMessageReader->setRanOffEndCallback([this](const ZyHost&) { callExceptionFunc(MEX_RAN_OFF_END_OF_PACKET); });
    mSDMessageReader = std::make_unique<ZySDMessageReader>();

    int bound_port = static_cast<int>(port);
    int error = start_net(mSocket, bound_port);
    if (error != 0)
    {
        mbError = true;
        mErrorCode = error;
    }
    else
    {
        mPort = static_cast<uint32_t>(bound_port);
    }

    if (!gAPRPoolp)
    {
        ZY_ERRS("Messaging") << "No APR pool before message system initialization!" << ZY_ENDL;
    }
    apr_socket_t* apr_socket = nullptr;
    apr_os_sock_t native_socket = mSocket;
    if (apr_os_sock_put(&apr_socket, &native_socket, gAPRPoolp) != APR_SUCCESS)
    {
        apr_socket = nullptr;
    }
    mPollInfop = new apr_pollfd_t{};
    mPollInfop->p = gAPRPoolp;
    mPollInfop->desc_type = APR_POLL_SOCKET;
    mPollInfop->reqevents = APR_POLLIN;
    mPollInfop->rtnevents = 0;
    mPollInfop->desc.s = apr_socket;
    mPollInfop->client_data = nullptr;

    // A system that replaces another keeps its clock, so circuit times stay comparable.
    ZyMessageSystem* existing = gMessageSystem;
    mMessageTime = existing ? existing->mMessageTime
                            : static_cast<double>(processClockUsecs()) / 1000000.0;
    mCircuitPrintTime = mMessageTime;
    mResendDumpTime = mMessageTime;
    mMessageCountTime = mMessageTime;

    ZyMessageConfig::setMessageBansHandler([this](const ZySD& trusted, const ZySD& untrusted)
                                           { setMessageBans(trusted, untrusted); });

    // Circuits and throttles read time through the message clock: this system's cached time.
    zy_set_message_clock(&ZyMessageSystem::getMessageTimeSeconds);
}

ZyMessageSystem::~ZyMessageSystem()
{
    // Circuits go first, while everything they report to still exists: deleting one aborts its
    // outstanding reliable packets through this system's counters and their callbacks.
    while (!mCircuitInfo.getCircuitDataMap().empty())
    {
        ZyHost host = mCircuitInfo.getCircuitDataMap().begin()->first;
        mCircuitInfo.removeCircuitData(host);
    }
    mCircuitInfo.setServices(nullptr);
    ZyMessageConfig::setMessageBansHandler(nullptr);

    mMessageTemplates.clear();
    for (auto& entry : mMessageNumbers)
    {
        delete entry.second;
    }
    mMessageNumbers.clear();
    if (!mbError)
    {
        end_net(mSocket);
    }
    mSocket = 0;
    mTemplateMessageReader.reset();
    mTemplateMessageBuilder.reset();
    mSDMessageReader.reset();
    mSDMessageBuilder.reset();
    delete mPollInfop;
    mPollInfop = nullptr;
    mMessageBuilder = nullptr;
    if (zy_get_message_clock() == &ZyMessageSystem::getMessageTimeSeconds)
    {
        zy_set_message_clock(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Templates

void ZyMessageSystem::loadTemplateFile(const std::string& filename, bool failure_is_fatal)
{
    if (filename.empty())
    {
        ZY_ERRS("Messaging") << "No template filename specified" << ZY_ENDL;
        return;
    }

    std::string contents;
    if (!_read_file_into_string(contents, filename))
    {
        if (failure_is_fatal)
        {
            ZY_ERRS("Messaging") << "Failed to open template: " << filename << ZY_ENDL;
        }
        else
        {
            ZY_WARNS("Messaging") << "Failed to open template: " << filename << ZY_ENDL;
            mbError = true;
        }
        return;
    }

    ZyTemplateTokenizer tokens(contents);
    ZyTemplateParser parsed(tokens);
    mMessageFileVersionNumber = parsed.getVersion();
    size_t count = 0;
    for (auto it = parsed.getMessagesBegin(); it != parsed.getMessagesEnd(); ++it, ++count)
    {
        addTemplate(*it);
    }
    ZY_INFOS("Messaging") << "Read " << count << " messages from " << filename << ZY_ENDL;
}

void ZyMessageSystem::addTemplate(ZyMessageTemplate* templatep)
{
    if (mMessageTemplates.count(templatep->mName))
    {
        ZY_ERRS("Messaging") << templatep->mName << " already  used as a template name!" << ZY_ENDL;
        return;
    }
    mMessageTemplates[templatep->mName] = templatep;
    auto previous = mMessageNumbers.find(templatep->mMessageNumber);
    if (previous != mMessageNumbers.end())
    {
        // The earlier template stays filed by name; the name index never owns, so it must
        // still be deleted with the system.
        mOrphanedTemplates.emplace_back(previous->second);
    }
    mMessageNumbers[templatep->mMessageNumber] = templatep;
}

ZyMessageTemplate* ZyMessageSystem::findTemplate(const char* name) const
{
    auto found = mMessageTemplates.find(name);
    return found == mMessageTemplates.end() ? nullptr : found->second;
}

ZyMessageTemplate* ZyMessageSystem::findTemplate(uint32_t number) const
{
    auto found = mMessageNumbers.find(number);
    return found == mMessageNumbers.end() ? nullptr : found->second;
}

void ZyMessageSystem::setHandlerFuncFast(const char* name,
                                         ZyMessageTemplate::message_handler_func_t handler,
                                         void* user_data)
{
    ZyMessageTemplate* templatep = findTemplate(name);
    if (!templatep)
    {
        ZY_ERRS("Messaging") << name << " is not a known message name!" << ZY_ENDL;
        return;
    }
    templatep->mHandlerFunc = handler;
    templatep->mUserData = user_data;
}

void ZyMessageSystem::setHandlerFunc(const char* name, ZyMessageTemplate::message_handler_func_t handler,
                                     void* user_data)
{
    setHandlerFuncFast(intern(name), handler, user_data);
}

bool ZyMessageSystem::callHandler(const char* name, bool trusted_source, ZyMessageSystem* msgsystem)
{
    // Names may come from a peer: looked up without interning, so they cannot fill the table.
    const char* known = ZyMessageStringTable::getInstance()->findString(name);
    ZyMessageTemplate* templatep = known ? findTemplate(known) : nullptr;
    if (!templatep)
    {
        ZY_WARNS("Messaging") << "ZyMessageSystem::callHandler: unknown message " << name << ZY_ENDL;
        return false;
    }
    if (trusted_source ? templatep->mBanFromTrusted : templatep->mBanFromUntrusted)
    {
        ZY_WARNS("Messaging") << "ZyMessageSystem::callHandler: banned message " << name << " from "
                              << (trusted_source ? "trusted " : "untrusted ") << "source" << ZY_ENDL;
        return false;
    }
    if (!templatep->mHandlerFunc)
    {
        return false;
    }
    templatep->mHandlerFunc(msgsystem, templatep->mUserData);
    return true;
}

void ZyMessageSystem::setExceptionFunc(EMessageException exception, msg_exception_callback func, void* data)
{
    mExceptionCallbacks.erase(exception);
    if (func)
    {
        mExceptionCallbacks[exception] = {func, data};
    }
}

bool ZyMessageSystem::callExceptionFunc(EMessageException exception)
{
    auto found = mExceptionCallbacks.find(exception);
    if (found == mExceptionCallbacks.end())
    {
        return false;
    }
    found->second.first(this, found->second.second, exception);
    return true;
}

bool ZyMessageSystem::isTrustedMessage(const std::string& name) const
{
    const char* known = ZyMessageStringTable::getInstance()->findString(name.c_str());
    const ZyMessageTemplate* templatep = known ? findTemplate(known) : nullptr;
    return templatep && templatep->getTrust() == ZyMessageTemplate::MT_TRUST;
}

void null_message_callback(ZyMessageSystem*, void*)
{
}

// ---------------------------------------------------------------------------------------------
// Circuit codes

bool ZyMessageSystem::addCircuitCode(uint32_t code, const ZyUUID& session_id)
{
    if (!code)
    {
        ZY_WARNS("Messaging") << "addCircuitCode: zero circuit code" << ZY_ENDL;
        return false;
    }
    if (mCircuitCodes.emplace(code, session_id).second)
    {
        ZY_INFOS("Messaging") << "New circuit code " << code << " added" << ZY_ENDL;
    }
    else
    {
        ZY_INFOS("Messaging") << "Duplicate circuit code " << code << " added" << ZY_ENDL;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Trust digests

std::string get_shared_secret()
{
    if (!g_shared_secret.empty())
    {
        return g_shared_secret;
    }
    if (ZyApp* app = ZyApp::instance())
    {
        return app->getOption(SHARED_SECRET_KEY).asString();
    }
    return std::string();
}

void ZyMessageSystem::setDigestClock(digest_clock_t clock)
{
    sDigestClock = clock;
}

bool ZyMessageSystem::generateDigestForNumberAndUUIDs(char* digest, uint32_t number, const ZyUUID& id1,
                                                      const ZyUUID& id2)
{
    std::string secret = get_shared_secret();
    std::string input = secret;
    input += DIGEST_SEPARATOR;
    input += std::to_string(static_cast<int32_t>(number));
    input += DIGEST_SEPARATOR;
    input += id1.asString();
    input += DIGEST_SEPARATOR;
    input += id2.asString();

    std::memset(digest, 0, 33);
    ZyMD5 md5;
    md5.update(input);
    md5.finalize();
    md5.hex_digest(digest);
    return true;
}

bool ZyMessageSystem::generateDigestForWindowAndUUIDs(char* digest, int32_t window, const ZyUUID& id1,
                                                      const ZyUUID& id2)
{
    if (window == 0)
    {
        return false;
    }
    if (get_shared_secret().empty())
    {
        ZY_ERRS("Messaging") << "Trying to generate complex digest on a machine without a shared secret!"
                             << ZY_ENDL;
        return false;
    }
    uint32_t number = digestClockSeconds() / static_cast<uint32_t>(window);
    return generateDigestForNumberAndUUIDs(digest, number, id1, id2);
}

bool ZyMessageSystem::isMatchingDigestForWindowAndUUIDs(const char* digest, int32_t window,
                                                        const ZyUUID& id1, const ZyUUID& id2)
{
    if (window == 0)
    {
        return false;
    }
    if (get_shared_secret().empty())
    {
        ZY_ERRS("Messaging") << "Trying to compare complex digests on a machine without a shared secret!"
                             << ZY_ENDL;
        return false;
    }
    uint32_t number = digestClockSeconds() / static_cast<uint32_t>(window);
    char ours[33];
    for (uint32_t n : {number, number - 1, number + 1})
    {
        generateDigestForNumberAndUUIDs(ours, n, id2, id1);
        if (std::strncmp(digest, ours, 32) == 0)
        {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Statistics and logs

bool ZyMessageSystem::recordReceive(uint32_t message_number, int32_t bytes, bool invalid,
                                    bool lower_case_warning)
{
    if (mNumMessageCounts >= MAX_MESSAGE_COUNT_NUM)
    {
        ZY_WARNS("Messaging") << (lower_case_warning ? "got" : "Got") << " more than "
                              << MAX_MESSAGE_COUNT_NUM << " packets without clearing counts" << ZY_ENDL;
        return false;
    }
    MessageCount& record = mMessageCountList[mNumMessageCounts++];
    record.mMessageNum = message_number;
    record.mMessageBytes = bytes;
    record.mInvalid = invalid;
    return true;
}

void ZyMessageSystem::dumpReceiveCounts()
{
    for (auto& entry : mMessageTemplates)
    {
        entry.second->mReceiveCount = 0;
        entry.second->mReceiveBytes = 0;
        entry.second->mReceiveInvalid = 0;
    }
    if (mNumMessageCounts == 0)
    {
        return;
    }
    for (int32_t i = 0; i < mNumMessageCounts; ++i)
    {
        const MessageCount& record = mMessageCountList[i];
        ZyMessageTemplate* templatep = findTemplate(record.mMessageNum);
        if (!templatep)
        {
            continue;
        }
        ++templatep->mReceiveCount;
        templatep->mReceiveBytes += record.mMessageBytes;
        if (record.mInvalid)
        {
            ++templatep->mReceiveInvalid;
        }
    }

    ZY_DEBUGS("Messaging") << "Dump: " << mNumMessageCounts << " messages processed in " << mReceiveTime
                           << "s" << " seconds" << ZY_ENDL;
    for (const auto& entry : mMessageTemplates)
    {
        const ZyMessageTemplate* templatep = entry.second;
        if (!templatep->mReceiveCount)
        {
            continue;
        }
        float share = static_cast<float>(templatep->mDecodeTimeThisFrame) * 100.f / mReceiveTime + 0.5f;
        ZY_INFOS("Messaging") << "Num: " << std::setw(3) << templatep->mReceiveCount << " Bytes: "
                              << std::setw(6) << templatep->mReceiveBytes << " Invalid: " << std::setw(3)
                              << templatep->mReceiveInvalid << " " << templatep->mName << " "
                              << static_cast<int64_t>(std::floor(share)) << "%" << ZY_ENDL;
    }
}

void ZyMessageSystem::startLogging()
{
    mVerboseLog = true;
    ZY_INFOS("Messaging") << "START MESSAGE LOG\nLegend:\n\t<-\tincoming message\n\t->\toutgoing message\n"
                          << "     <>        host           size    zero      id name" << ZY_ENDL;
}

void ZyMessageSystem::stopLogging()
{
    if (mVerboseLog)
    {
        mVerboseLog = false;
        ZY_INFOS("Messaging") << "END MESSAGE LOG" << ZY_ENDL;
    }
}

namespace
{
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

std::string count64(int64_t value)
{
    char buffer[32];
    U64_to_str(static_cast<uint64_t>(value), buffer, sizeof(buffer));
    return buffer;
}

/// The eight lines of one direction of the summary.
void summarizeDirection(std::ostream& str, const char* bytes_label, const char* packets_label,
                        float run_time, int64_t bytes, uint32_t packets, uint32_t reliable,
                        uint32_t compressed, int64_t uncompressed_bytes, int64_t compressed_bytes)
{
    int64_t savings = uncompressed_bytes - compressed_bytes;
    str << formatted(bytes_label, count64(bytes).c_str(), static_cast<float>(bytes) * 0.008f / run_time)
        << '\n';
    str << formatted(packets_label, count64(packets).c_str(), static_cast<float>(packets) / run_time)
        << '\n';
    str << formatted("Average packet size:       %20.0f bytes",
                     static_cast<float>(bytes) / static_cast<float>(packets))
        << '\n';
    str << formatted("Total reliable packets:    %20s (%5.2f%%)", count64(reliable).c_str(),
                     static_cast<float>(reliable) * 100.f / static_cast<float>(packets + 1))
        << '\n';
    str << formatted("Total compressed packets:  %20s (%5.2f%%)", count64(compressed).c_str(),
                     static_cast<float>(compressed) * 100.f / static_cast<float>(packets + 1))
        << '\n';
    str << formatted("Total compression savings: %20s bytes", count64(savings).c_str()) << '\n';
    str << formatted("Avg comp packet savings:   %20s (%5.2f : 1)",
                     count64(savings / (static_cast<int64_t>(compressed) + 1)).c_str(),
                     static_cast<float>(uncompressed_bytes) / static_cast<float>(compressed_bytes + 1))
        << '\n';
    str << formatted("Avg overall comp savings:  %20s (%5.2f : 1)",
                     count64(savings / (static_cast<int64_t>(packets) + 1)).c_str(),
                     static_cast<float>(savings + bytes) / static_cast<float>(bytes + 1))
        << '\n';
}
} // namespace

void ZyMessageSystem::summarizeLogs(std::ostream& str)
{
    float run_time = mMessageSystemTimer.getElapsedTimeF32();
    str << "START MESSAGE LOG SUMMARY" << '\n';
    str << formatted("Run time: %12.3f seconds", run_time) << '\n';
    str << "Incoming:" << '\n';
    summarizeDirection(str, "Total bytes received:      %20s (%5.2f kbits per second)",
                       "Total packets received:    %20s (%5.2f packets per second)", run_time,
                       mTotalBytesIn, mPacketsIn, mReliablePacketsIn, mCompressedPacketsIn,
                       mUncompressedBytesIn, mCompressedBytesIn);
    str << '\n' << "Outgoing:" << '\n';
    summarizeDirection(str, "Total bytes sent:          %20s (%5.2f kbits per second)",
                       "Total packets sent:        %20s (%5.2f packets per second)", run_time,
                       mTotalBytesOut, mPacketsOut, mReliablePacketsOut, mCompressedPacketsOut,
                       mUncompressedBytesOut, mCompressedBytesOut);
    str << '\n';
    str << formatted("SendPacket failures:       %20d", mSendPacketFailureCount) << '\n';
    str << formatted("Dropped packets:           %20d", mDroppedPackets) << '\n';
    str << formatted("Resent packets:            %20d", mResentPackets) << '\n';
    str << formatted("Failed reliable resends:   %20d", mFailedResendPackets) << '\n';
    str << formatted("Off-circuit rejected packets: %17d", mOffCircuitPackets) << '\n';
    str << formatted("On-circuit invalid packets:   %17d", mInvalidOnCircuitPackets) << '\n';
    str << '\n';
    str << "Decoding: " << '\n';
    str << formatted("%35s%10s%10s%10s%10s", "Message", "Count", "Time", "Max", "Avg") << '\n';
    for (const auto& entry : mMessageTemplates)
    {
        const ZyMessageTemplate* templatep = entry.second;
        if (!templatep->mTotalDecoded)
        {
            continue;
        }
        str << formatted("%35s%10u%10f%10f%10f", templatep->mName, templatep->mTotalDecoded,
                         templatep->mTotalDecodeTime, templatep->mMaxDecodeTimePerMsg,
                         templatep->mTotalDecodeTime / templatep->mTotalDecoded)
            << '\n';
    }
    str << "END MESSAGE LOG SUMMARY" << '\n';
}

// ---------------------------------------------------------------------------------------------
// Prehash files

namespace
{
const char* const PREHASH_LICENCE_LINE = " * $Licence: Orvanta viewer source, generated file$ */";

// Every interned name in slot order, without the internal names that begin with '.'.
std::vector<const char*> prehash_entries()
{
    std::vector<const char*> entries;
    ZyMessageStringTable* table = ZyMessageStringTable::getInstance();
    for (uint32_t slot = 0; slot < ZyMessageStringTable::MESSAGE_NUMBER_OF_HASH_BUCKETS; ++slot)
    {
        const char* name = table->getSlotString(slot);
        if (name && name[0] != '.')
        {
            entries.push_back(name);
        }
    }
    return entries;
}
} // namespace

void dump_prehash_files()
{
    const float version = gMessageSystem ? gMessageSystem->getMessageFileVersionNumber() : 0.f;
    const std::vector<const char*> entries = prehash_entries();

    if (std::FILE* fp = ZyFile::fopen("../../norra/zymessage/message_prehash.h", "w"))
    {
        std::fprintf(fp, "/**\n");
        std::fprintf(fp, " * @file message_prehash.h\n");
        std::fprintf(fp, " * @brief header file of externs of prehashed variables plus defines.\n");
        std::fprintf(fp, " *\n");
        std::fprintf(fp, "%s\n", PREHASH_LICENCE_LINE);
        std::fprintf(fp, "\n");
        std::fprintf(fp, "#ifndef ZY_MESSAGE_PREHASH_H\n#define ZY_MESSAGE_PREHASH_H\n\n");
        std::fprintf(fp, "/**\n * Generated from message template version number %.3f\n */\n",
                     static_cast<double>(version));
        std::fprintf(fp, "\n\nextern F32 const gPrehashVersionNumber;\n\n");
        for (const char* name : entries)
        {
            std::fprintf(fp, "extern char const* const _PREHASH_%s;\n", name);
        }
        std::fprintf(fp, "\n\n#endif\n");
        std::fclose(fp);
    }

    if (std::FILE* fp = ZyFile::fopen("../../norra/zymessage/message_prehash.cpp", "w"))
    {
        std::fprintf(fp, "/**\n");
        std::fprintf(fp, " * @file message_prehash.cpp\n");
        std::fprintf(fp, " * @brief file of prehashed variables\n");
        std::fprintf(fp, " *\n");
        std::fprintf(fp, "%s\n", PREHASH_LICENCE_LINE);
        std::fprintf(fp, "\n");
        std::fprintf(fp, "/**\n * Generated from message template version number %.3f\n */\n",
                     static_cast<double>(version));
        std::fprintf(fp, "#include \"quorin_common.h\"\n#include \"message.h\"\n\n");
        std::fprintf(fp, "\n\nF32 const gPrehashVersionNumber = %.3ff;\n\n", static_cast<double>(version));
        for (const char* name : entries)
        {
            std::fprintf(fp,
                         "char const* const _PREHASH_%s = "
                         "ZyMessageStringTable::getInstance()->getString(\"%s\");\n",
                         name, name);
        }
        std::fclose(fp);
    }
}

// ---------------------------------------------------------------------------------------------
// Start and end

bool start_messaging_system(const std::string& template_name, uint32_t port, int32_t version_major,
                            int32_t version_minor, int32_t version_patch, bool b_dump_prehash_file,
                            const std::string& secret, ZyUseCircuitCodeResponder* responder,
                            bool failure_is_fatal, float circuit_heartbeat_interval, float circuit_timeout)
{
    gMessageSystem = new ZyMessageSystem(template_name, port, version_major, version_minor, version_patch,
                                         failure_is_fatal, circuit_heartbeat_interval, circuit_timeout);
    g_shared_secret = secret;
    ZyMessageSystem* system = gMessageSystem;
    if (!system->isOK())
    {
        return false;
    }
    if (b_dump_prehash_file)
    {
        // A tool run: the generated files are all it was started for.
        dump_prehash_files();
        std::exit(0);
    }

    if (system->getMessageFileVersionNumber() == gPrehashVersionNumber)
    {
        ZY_DEBUGS("AppInit") << "Message template version matches prehash version number" << ZY_ENDL;
    }
    else
    {
        ZY_INFOS("AppInit") << "Message template version does not match prehash version number" << ZY_ENDL;
        ZY_INFOS("AppInit") << "Run simulator with -prehash command line option to rebuild prehash data"
                            << ZY_ENDL;
    }

    system->setHandlerFuncFast(_PREHASH_StartPingCheck, process_start_ping_check, nullptr);
    system->setHandlerFuncFast(_PREHASH_CompletePingCheck, process_complete_ping_check, nullptr);
    system->setHandlerFuncFast(_PREHASH_OpenCircuit, open_circuit, nullptr);
    system->setHandlerFuncFast(_PREHASH_CloseCircuit, close_circuit, nullptr);
    system->setHandlerFuncFast(_PREHASH_AddCircuitCode, ZyMessageSystem::processAddCircuitCode, nullptr);
    system->setHandlerFuncFast(_PREHASH_UseCircuitCode, ZyMessageSystem::processUseCircuitCode, responder);
    system->setHandlerFuncFast(_PREHASH_PacketAck, process_packet_ack, nullptr);
    system->setHandlerFuncFast(_PREHASH_CreateTrustedCircuit, process_create_trusted_circuit, nullptr);
    system->setHandlerFuncFast(_PREHASH_DenyTrustedCircuit, process_deny_trusted_circuit, nullptr);
    system->setHandlerFuncFast(_PREHASH_Error, ZyMessageSystem::processError, nullptr);
    system->setHandlerFuncFast(_PREHASH_RequestTrustedCircuit, null_message_callback, nullptr);
    if (ZyTransferServices* transfers = zy_transfer_services())
    {
        transfers->initTransferManager(system);
    }
    return true;
}

void end_messaging_system(bool print_summary)
{
    if (ZyTransferServices* transfers = zy_transfer_services())
    {
        transfers->cleanupTransferManager();
        transfers->updateVFileQueue(true);
    }
    ZyMessageSystem* system = gMessageSystem;
    if (!system)
    {
        return;
    }
    system->stopLogging();
    if (print_summary)
    {
        std::ostringstream summary;
        system->summarizeLogs(summary);
        ZY_INFOS("Messaging") << summary.str() << ZY_ENDL;
    }
    delete system;
    gMessageSystem = nullptr;
}
