// The send path: starting a message on the builder its configuration chooses, reliable and
// plain sends, numbering, zero coding, registering reliable packets with their circuit and
// piggybacking the circuit's pending acknowledgements.
#include "message.h"
#include "zytransferservices.h"

#include "message_prehash.h"
#include "zycircuit.h"
#include "zycircuitdata.h"
#include "zycoros.h"
#include "zyerror.h"
#include "zymessageconfig.h"
#include "zymessagestringtable.h"
#include "zypacketring.h"
#include "zysdmessagebuilder.h"
#include "zytemplatemessagebuilder.h"
#include "zybyteorder.h"
#include "zypacketlayout.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace
{
const char* intern(const char* name)
{
    return ZyMessageStringTable::getInstance()->getString(name);
}

constexpr int32_t ZY_DEFAULT_RELIABLE_RETRIES = 3;
constexpr int32_t ACK_ROOM_LIMIT = 1200;
constexpr int32_t MAX_ACKS_PER_PACKET = 250;
constexpr int32_t BIG_PACKET = 1500;
constexpr int32_t EXTRA_BIG_PACKET = 4000;

std::string columns(int32_t a, int32_t b, int32_t c)
{
    char text[64];
    std::snprintf(text, sizeof(text), "\t%6d\t%6d\t%6d ", a, b, c);
    return text;
}
} // namespace

void ZyMessageSystem::newMessageFast(const char* name)
{
    auto message_flavor = ZyMessageConfig::getMessageFlavor(name);
    auto server_flavor = ZyMessageConfig::getServerDefaultFlavor();
    if (message_flavor == ZyMessageConfig::FLAVOR_STRUCTURED ||
        (message_flavor == ZyMessageConfig::FLAVOR_UNSET && server_flavor == ZyMessageConfig::FLAVOR_STRUCTURED))
    {
        mMessageBuilder = mSDMessageBuilder.get();
    }
    else
    {
        mMessageBuilder = mTemplateMessageBuilder.get();
    }
    mSendReliable = false;
    mMessageBuilder->newMessage(name);
}

void ZyMessageSystem::newMessage(const char* name)
{
    newMessageFast(intern(name));
}

void ZyMessageSystem::nextBlockFast(const char* blockname)
{
    mMessageBuilder->nextBlock(blockname);
}

void ZyMessageSystem::nextBlock(const char* blockname)
{
    nextBlockFast(intern(blockname));
}

bool ZyMessageSystem::isSendFullFast(const char* blockname)
{
    return mMessageBuilder->isMessageFull(blockname);
}

bool ZyMessageSystem::isSendFull(const char* blockname)
{
    return isSendFullFast(blockname ? intern(blockname) : nullptr);
}

void ZyMessageSystem::clearMessage()
{
    mSendReliable = false;
    mMessageBuilder->clearMessage();
}

int32_t ZyMessageSystem::getCurrentSendTotal() const
{
    return mMessageBuilder->getMessageSize();
}

float ZyMessageSystem::reliableTimeoutFor(const ZyHost& host)
{
    ZyCircuitData* cdp = mCircuitInfo.findCircuit(host);
    float ping = cdp ? cdp->getPingDelayAveraged() : ZY_AVERAGED_PING_MAX;
    return std::max(static_cast<float>(ZY_MINIMUM_RELIABLE_TIMEOUT_SECONDS), 5.f * ping / 1000.f);
}

int32_t ZyMessageSystem::sendReliable(const ZyHost& host)
{
    return sendReliable(host, ZY_DEFAULT_RELIABLE_RETRIES, true, 0.f, nullptr, nullptr);
}

int32_t ZyMessageSystem::sendReliable(const ZyHost& host, int32_t retries, bool ping_based_retries,
                                      float timeout, ZyReliableCallback callback, void* callback_data)
{
    if (ping_based_retries)
    {
        timeout = reliableTimeoutFor(host);
    }
    mSendReliable = true;
    mReliablePacketParams = ZyReliablePacketParams(host, retries, ping_based_retries, timeout, callback,
                                                   callback_data, mMessageBuilder->getMessageName());
    return sendMessage(host);
}

int32_t ZyMessageSystem::sendMessage(const ZyHost& host)
{
    if (!mMessageBuilder->isBuilt())
    {
        mSendSize = mMessageBuilder->buildMessage(mSendBuffer, MAX_BUFFER_SIZE, 0);
    }
    if (!host.isOk())
    {
        return 0;
    }
    const char* name = mMessageBuilder->getMessageName();

    ZyCircuitData* cdp = mCircuitInfo.findCircuit(host);
    if (!cdp)
    {
        if (mVerboseLog)
        {
            ZY_INFOS_ONCE("Messaging") << "MSG: -> " << host << "\tUNKNOWN CIRCUIT:\t" << name << ZY_ENDL;
        }
        ZY_WARNS_ONCE("Messaging") << "sendMessage - Trying to send " << name << " on unknown circuit " << host
                                   << ZY_ENDL;
        return 0;
    }
    if (!cdp->isAlive())
    {
        if (mVerboseLog)
        {
            ZY_INFOS("Messaging") << "MSG: -> " << host << "\tDEAD CIRCUIT\t\t" << name << ZY_ENDL;
        }
        ZY_WARNS("Messaging") << "sendMessage - Trying to send message " << name << " to dead circuit " << host
                              << ZY_ENDL;
        return 0;
    }

    if (mMessageBuilder == mSDMessageBuilder.get())
    {
        ZySD body = mSDMessageBuilder->getMessage();
        (void)sendMessage(host, name, body);
        mSendReliable = false;
        mReliablePacketParams.clear();
        return 1;
    }

    // Flags and sequence number.
    std::fill(mSendBuffer, mSendBuffer + 5, 0);
    cdp->nextPacketOutID();
    zybyteorder::storeBE<uint32_t>(mSendBuffer + PHL_PACKET_ID, cdp->getPacketOutID());

    uint8_t* buffer = mSendBuffer;
    uint32_t coded_length = static_cast<uint32_t>(mSendSize);
    mMessageBuilder->compressMessage(buffer, coded_length);
    int32_t buffer_length = static_cast<int32_t>(coded_length);
    if (buffer != mSendBuffer)
    {
        ++mCompressedPacketsOut;
        mUncompressedBytesOut += mSendSize;
        mCompressedBytesOut += buffer_length;
    }

    if (buffer_length > BIG_PACKET && name != _PREHASH_ChildAgentUpdate && name != _PREHASH_SendXferPacket)
    {
        ZY_WARNS("Messaging") << "sendMessage - Trying to send "
                              << (buffer_length > EXTRA_BIG_PACKET ? "EXTRA " : "") << "BIG message " << name
                              << " - " << buffer_length << ZY_ENDL;
    }

    if (mSendReliable)
    {
        buffer[0] |= ZY_RELIABLE_FLAG;
        if (!cdp->getUnackedPacketCount())
        {
            mCircuitInfo.addUnackedCircuit(cdp);
        }
        (void)cdp->addReliablePacket(mSocket, buffer, static_cast<int32_t>(buffer_length), &mReliablePacketParams);
        ++mReliablePacketsOut;
    }

    // Acknowledgements ride along after coding, never coded themselves.
    std::ostringstream acks_text;
    bool acks_appended = false;
    const std::vector<uint32_t>& pending = cdp->getAcks();
    if (name != _PREHASH_PacketAck && !pending.empty() && buffer_length + 4 <= ACK_ROOM_LIMIT)
    {
        int32_t room = (ACK_ROOM_LIMIT - buffer_length) / 4;
        int32_t count = std::min<int32_t>({static_cast<int32_t>(pending.size()), room, MAX_ACKS_PER_PACKET});
        buffer[0] |= ZY_ACK_FLAG;
        for (int32_t i = 0; i < count; ++i)
        {
            if (buffer_length + 4 > MAX_BUFFER_SIZE - 1)
            {
                ZY_ERRS("Messaging") << "Buffer packing failed due to size.." << ZY_ENDL;
            }
            zybyteorder::storeBE<uint32_t>(buffer + buffer_length, pending[i]);
            buffer_length += 4;
            if (mVerboseLog)
            {
                acks_text << pending[i] << " ";
            }
        }
        cdp->removeAcks(static_cast<size_t>(count));
        buffer[buffer_length++] = static_cast<uint8_t>(count);
        acks_appended = true;
    }

    if (mPacketRing->sendPacket(mSocket, reinterpret_cast<const char*>(buffer), buffer_length, host))
    {
        cdp->addBytesOut(buffer_length);
    }
    else
    {
        ++mSendPacketFailureCount;
    }

    if (mVerboseLog)
    {
        ZY_INFOS("Messaging") << "MSG: -> " << host << columns(mSendSize, buffer_length, cdp->getPacketOutID())
                              << name << (mSendReliable ? " reliable " : "")
                              << (acks_appended ? "\tACKS:\t" + acks_text.str() : std::string()) << ZY_ENDL;
    }

    ++mPacketsOut;
    mTotalBytesOut += buffer_length;
    mSendReliable = false;
    mReliablePacketParams.clear();
    return buffer_length;
}

bool ZyMessageSystem::sendMessage(const ZyHost& host, ZyStoredMessagePtr message)
{
    return message && sendMessage(host, message->mName.c_str(), message->mMessage);
}

// ---------------------------------------------------------------------------------------------
// What the circuits ask of their owner

bool ZyMessageSystem::sendDatagram(int32_t socket, const uint8_t* data, int32_t size, const ZyHost& host)
{
    return mPacketRing->sendPacket(socket, reinterpret_cast<const char*>(data), size, host);
}

void ZyMessageSystem::sendStartPingCheck(const ZyHost& host, uint8_t ping_id, uint32_t oldest_unacked)
{
    newMessageFast(_PREHASH_StartPingCheck);
    nextBlockFast(_PREHASH_PingID);
    addU8Fast(_PREHASH_PingID, ping_id);
    addU32Fast(_PREHASH_OldestUnacked, oldest_unacked);
    (void)sendMessage(host);
}

void ZyMessageSystem::sendPacketAck(const ZyHost& host, const uint32_t* ids, size_t count)
{
    newMessageFast(_PREHASH_PacketAck);
    for (size_t i = 0; i < count; ++i)
    {
        nextBlockFast(_PREHASH_Packets);
        addU32Fast(_PREHASH_ID, ids[i]);
    }
    (void)sendMessage(host);
}

void ZyMessageSystem::cleanupTransfers(const ZyHost& host)
{
    if (ZyTransferServices* transfers = zy_transfer_services())
    {
        transfers->cleanupConnection(host);
    }
}
