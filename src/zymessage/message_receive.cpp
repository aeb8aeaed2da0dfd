// The receive loop: datagrams from the packet ring are checked (size, acknowledgements carried,
// zero coding, circuit, duplicates, trust), decoded and handed to their handlers; processAcks
// does the per-frame bookkeeping after them.
#include "message.h"
#include "zytransferservices.h"

#include "message_prehash.h"
#include "zycircuit.h"
#include "zycircuitdata.h"
#include "zyerror.h"
#include "zymessagestringtable.h"
#include "zypacketring.h"
#include "zysdmessagereader.h"
#include "zytemplatemessagereader.h"
#include "zybyteorder.h"
#include "zypacketlayout.h"

#include <boost/fiber/mutex.hpp>

#include <cstdio>
#include <sstream>

namespace
{
std::string columns(int32_t a, int32_t b, int32_t c)
{
    char text[64];
    std::snprintf(text, sizeof(text), "\t%6d\t%6d\t%6d ", a, b, c);
    return text;
}
} // namespace

LockMessageReader::LockMessageReader(ZyMessageSystem* system, ZyMessageReader* reader)
    : mSystem(system)
{
    system->mReaderMutex->lock();
    mLocked = true;
    system->mMessageReader = reader;
}

LockMessageReader::~LockMessageReader()
{
    mSystem->mMessageReader = nullptr;
    if (mLocked)
    {
        mSystem->mReaderMutex->unlock();
    }
}

LockMessageChecker::LockMessageChecker(ZyMessageSystem* system)
    : LockMessageReader(system, system->mTemplateMessageReader.get())
{
}

void ZyMessageSystem::clearReceiveState()
{
    mCurrentRecvPacketID = 0;
    mIncomingCompressedSize = 0;
    mLastSender = ZyHost();
    mLastReceivingIF = ZyHost();
    if (mMessageReader)
    {
        mMessageReader->clearMessage();
    }
    mReceivingTrustedService = false;
}

bool ZyMessageSystem::checkMessages(LockMessageChecker&, int64_t)
{
    if (ZyTransferServices* transfers = zy_transfer_services())
    {
        transfers->updateVFileQueue(false);
    }
    if (!mNumMessageCounts)
    {
        mMessageTime = static_cast<double>(processClockUsecs()) / 1000000.0;
        mMessageCountTime = mMessageTime;
    }

    bool valid_packet = false;
    int32_t receive_size = 0;
    do
    {
        clearReceiveState();
        bool recv_reliable = false;
        bool recv_resent = false;
        int32_t acks = 0;
        int32_t true_rcv_size = mPacketRing->receivePacket(mSocket, reinterpret_cast<char*>(mTrueReceiveBuffer));
        if (true_rcv_size > 0)
        {
            // Kept for the packet dump: the last datagram that actually came.
            mTrueReceiveSize = true_rcv_size;
        }
        receive_size = true_rcv_size;
        mLastSender = mPacketRing->getLastSender();
        mLastReceivingIF = mPacketRing->getLastReceivingInterface();
        if (receive_size <= 0)
        {
            receive_size = 0;
            break;
        }
        if (receive_size < ZY_MINIMUM_VALID_PACKET_SIZE)
        {
            ZY_WARNS("Messaging") << "Invalid (too short) packet discarded " << receive_size << ZY_ENDL;
            callExceptionFunc(MEX_PACKET_TOO_SHORT);
            continue;
        }

        uint8_t* buffer = mTrueReceiveBuffer;
        int32_t ack_end = 0;
        if (buffer[0] & ZY_ACK_FLAG)
        {
            acks = buffer[receive_size - 1];
            --receive_size;
            ack_end = receive_size;
            if (receive_size < acks * 4 + ZY_MINIMUM_VALID_PACKET_SIZE)
            {
                ZY_WARNS("Messaging") << "Malformed packet received. Packet size " << receive_size
                                      << " with invalid no. of acks " << acks << ZY_ENDL;
                continue;
            }
            receive_size -= acks * 4;
        }

        mIncomingCompressedSize = static_cast<uint32_t>(zeroCodeExpand(&buffer, &receive_size));
        mCurrentRecvPacketID = zybyteorder::loadBE<uint32_t>(buffer + PHL_PACKET_ID);

        ZyHost sender = mLastSender;
        ZyCircuitData* cdp = findCircuit(sender, true);

        if (acks > 0 && cdp && acks * 4 < ack_end)
        {
            for (int32_t i = 0; i < acks; ++i)
            {
                // Nearest the count byte first.
                uint32_t id = zybyteorder::loadBE<uint32_t>(mTrueReceiveBuffer + ack_end - 4 * (i + 1));
                cdp->ackReliablePacket(id);
            }
            if (!cdp->getUnackedPacketCount())
            {
                mCircuitInfo.removeUnackedCircuit(cdp->getHost());
            }
        }

        recv_reliable = (buffer[0] & ZY_RELIABLE_FLAG) != 0;
        recv_resent = (buffer[0] & ZY_RESENT_FLAG) != 0;
        // A reliable id received lately is a duplicate whatever its flags: a copy that lost its
        // resent flag must not be handled twice.
        if (cdp && cdp->isDuplicate(mCurrentRecvPacketID, recv_reliable, recv_resent))
        {
            if (recv_reliable)
            {
                cdp->collectRAck(mCurrentRecvPacketID);
            }
            ZY_DEBUGS("Messaging") << "Discarding duplicate resend from " << sender << ZY_ENDL;
            if (mVerboseLog)
            {
                ZY_INFOS("Messaging") << "MSG: <- " << sender
                                      << columns(receive_size, mIncomingCompressedSize ? mIncomingCompressedSize
                                                                                        : receive_size,
                                                 mCurrentRecvPacketID)
                                      << "(unknown)" << (recv_reliable ? " reliable" : "") << " resent "
                                      << (acks ? "acks" : "") << " DISCARD DUPLICATE" << ZY_ENDL;
            }
            ++mPacketsIn;
            continue;
        }

        bool trusted = cdp && cdp->getTrusted();
        valid_packet = mTemplateMessageReader->validateMessage(buffer, receive_size, sender, trusted);
        if (!valid_packet)
        {
            clearReceiveState();
        }
        else if (cdp && !trusted && mTemplateMessageReader->isTrusted())
        {
            logTrustedMsgFromUntrustedCircuit(sender);
            clearReceiveState();
            mDenyTrustedCircuitSet.insert(sender);
            valid_packet = false;
        }
        else if (!cdp && mTemplateMessageReader->getMessageName() != _PREHASH_UseCircuitCode)
        {
            logMsgFromInvalidCircuit(sender, recv_reliable);
            clearReceiveState();
            valid_packet = false;
        }
        else
        {
            logValidMsg(cdp, sender, recv_reliable, recv_resent, acks > 0);
            valid_packet = mTemplateMessageReader->readMessage(buffer, sender);
        }

        // A handler may have opened or closed the circuit.
        cdp = mCircuitInfo.findCircuit(sender);
        if (valid_packet)
        {
            ++mPacketsIn;
            if (recv_reliable && cdp)
            {
                cdp->addRecentlyReceived(mCurrentRecvPacketID);
                cdp->collectRAck(mCurrentRecvPacketID);
                ++mReliablePacketsIn;
            }
        }
        else if (!cdp)
        {
            ZY_WARNS("Messaging") << "Invalid Packet from invalid circuit " << sender << ZY_ENDL;
            ++mOffCircuitPackets;
        }
        else
        {
            ++mInvalidOnCircuitPackets;
        }
    } while (!valid_packet && receive_size > 0);

    double now = gMessageSystem ? getMessageTimeSeconds() : static_cast<double>(processClockUsecs()) / 1e6;
    if (now - mCircuitPrintTime > mCircuitPrintFreq)
    {
        mPacketRing->dumpPacketRingStats();
        dumpCircuitInfo();
        mCircuitPrintTime = now;
    }

    if (!valid_packet)
    {
        clearReceiveState();
    }
    return valid_packet;
}

void ZyMessageSystem::processAcks(LockMessageChecker&, float collect_time)
{
    double mt_sec = getMessageTimeSeconds();

    if (ZyTransferServices* transfers = zy_transfer_services())
    {
        transfers->updateTransfers();
        transfers->retransmitUnackedXfers();
        transfers->checkAssetTimeouts();
    }

    mCircuitInfo.updateWatchDogTimers();
    mCircuitInfo.resendUnackedPackets(mUnackedListDepth, mUnackedListSize);
    mCircuitInfo.sendAcks(collect_time);

    if (!mDenyTrustedCircuitSet.empty())
    {
        ZY_INFOS("Messaging") << "Sending queued DenyTrustedCircuit messages." << ZY_ENDL;
        for (const ZyHost& host : mDenyTrustedCircuitSet)
        {
            reallySendDenyTrustedCircuit(host);
        }
        mDenyTrustedCircuitSet.clear();
    }

    bool dump = mMaxMessageCounts >= 0 && mNumMessageCounts >= mMaxMessageCounts;
    if (mMaxMessageTime >= 0.f)
    {
        mReceiveTime = static_cast<float>(getMessageTimeSeconds(true) - mMessageCountTime);
        if (mReceiveTime > mMaxMessageTime)
        {
            dump = true;
        }
    }
    if (dump)
    {
        dumpReceiveCounts();
    }
    mNumMessageCounts = 0;

    for (auto& entry : mMessageTemplates)
    {
        entry.second->mDecodeTimeThisFrame = 0.0;
    }

    if (mt_sec - mResendDumpTime > CIRCUIT_DUMP_TIMEOUT)
    {
        mResendDumpTime = mt_sec;
        mCircuitInfo.dumpResends();
    }
}

void process_packet_ack(ZyMessageSystem* msgsystem, void*)
{
    ZyHost host = msgsystem->getSender();
    ZyCircuitData* cdp = msgsystem->mCircuitInfo.findCircuit(host);
    if (!cdp)
    {
        return;
    }
    int32_t count = msgsystem->getNumberOfBlocksFast(_PREHASH_Packets);
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t id = 0;
        msgsystem->getU32Fast(_PREHASH_Packets, _PREHASH_ID, id, i);
        cdp->ackReliablePacket(id);
    }
    if (!cdp->getUnackedPacketCount())
    {
        msgsystem->mCircuitInfo.removeUnackedCircuit(host);
    }
}

void ZyMessageSystem::processError(ZyMessageSystem* msg, void*)
{
    int32_t error_code = 0;
    std::string error_token;
    ZyUUID error_id;
    std::string error_system;
    std::string error_message;
    msg->getS32("Data", "Code", error_code);
    msg->getString("Data", "Token", error_token);
    msg->getUUID("Data", "ID", error_id);
    msg->getString("Data", "System", error_system);
    msg->getString("Data", "Message", error_message);
    ZY_WARNS("Messaging") << "Message error from " << msg->getSender() << " - " << error_code << " " << error_token
                          << " " << error_id << " \"" << error_system << "\" \"" << error_message << "\""
                          << ZY_ENDL;
}

int32_t ZyMessageSystem::drainUdpSocket()
{
    return mPacketRing->drainSocket(mSocket);
}

int32_t ZyMessageSystem::getReceiveSize() const
{
    return mMessageReader ? mMessageReader->getMessageSize() : 0;
}

bool ZyMessageSystem::has(const char* blockname) const
{
    return mMessageReader &&
           mMessageReader->getNumberOfBlocks(ZyMessageStringTable::getInstance()->getString(blockname)) > 0;
}

ZyCircuitData* ZyMessageSystem::findCircuit(const ZyHost& host, bool)
{
    ZyCircuitData* cdp = mCircuitInfo.findCircuit(host);
    return cdp && cdp->isAlive() ? cdp : nullptr;
}

void ZyMessageSystem::dumpCircuitInfo()
{
    std::ostringstream out;
    out << mCircuitInfo;
    ZY_DEBUGS("Messaging") << out.str() << ZY_ENDL;
}

// ---------------------------------------------------------------------------------------------
// Receive records and the verbose receive line

void ZyMessageSystem::logReceiveLine(const ZyHost& host, const char* suffix)
{
    int32_t size = mMessageReader ? mMessageReader->getMessageSize() : 0;
    const char* name = mMessageReader ? mMessageReader->getMessageName() : "";
    ZY_INFOS("Messaging") << "MSG: <- " << host
                          << columns(size, mIncomingCompressedSize ? mIncomingCompressedSize : size,
                                     mCurrentRecvPacketID)
                          << (name ? name : "") << suffix << ZY_ENDL;
}

uint32_t ZyMessageSystem::currentMessageNumber() const
{
    const char* name = mMessageReader ? mMessageReader->getMessageName() : nullptr;
    const ZyMessageTemplate* templatep = name ? findTemplate(name) : nullptr;
    return templatep ? templatep->mMessageNumber : 0;
}

void ZyMessageSystem::logValidMsg(ZyCircuitData* cdp, const ZyHost& host, bool recv_reliable, bool recv_resent,
                                  bool recv_acks)
{
    // The reader that validated the message holds its template: no lookup by name per message.
    const ZyMessageTemplate* templatep =
        mMessageReader == mTemplateMessageReader.get() ? mTemplateMessageReader->getTemplate() : nullptr;
    (void)recordReceive(templatep ? templatep->mMessageNumber : currentMessageNumber(), getReceiveSize(), false,
                        false);
    if (cdp)
    {
        cdp->checkPacketInID(mCurrentRecvPacketID, recv_resent);
        cdp->addBytesIn(mTrueReceiveSize);
    }
    if (mVerboseLog)
    {
        std::string suffix = std::string(recv_reliable ? " reliable" : "") + (recv_resent ? " resent" : "") +
                             (recv_acks ? " acks" : "");
        logReceiveLine(host, suffix.c_str());
    }
}

void ZyMessageSystem::logMsgFromInvalidCircuit(const ZyHost& host, bool recv_reliable)
{
    if (mVerboseLog)
    {
        logReceiveLine(host, recv_reliable ? " reliable REJECTED" : " REJECTED");
    }
    (void)recordReceive(currentMessageNumber(), getReceiveSize(), true, false);
}

void ZyMessageSystem::logTrustedMsgFromUntrustedCircuit(const ZyHost& host)
{
    const char* name = mMessageReader ? mMessageReader->getMessageName() : "";
    if (std::string(name ? name : "") != "RequestTrustedCircuit")
    {
        ZY_WARNS("Messaging") << "Received trusted message on untrusted circuit. " << "Will reply with deny. "
                              << "Message: " << name << " Host: " << host << ZY_ENDL;
    }
    (void)recordReceive(currentMessageNumber(), getReceiveSize(), true, true);
}

void ZyMessageSystem::dumpPacketToLog()
{
    ZY_WARNS("Messaging") << "Packet Dump from:" << mPacketRing->getLastSender() << ZY_ENDL;
    ZY_WARNS("Messaging") << "Packet Size:" << mTrueReceiveSize << ZY_ENDL;
    char line_buffer[256];
    int32_t cur_line_pos = 0;
    int32_t cur_line = 0;
    for (int32_t i = 0; i < mTrueReceiveSize && i < MAX_BUFFER_SIZE; ++i)
    {
        std::snprintf(line_buffer + cur_line_pos * 3, sizeof(line_buffer) - cur_line_pos * 3, "%02x ",
                      mTrueReceiveBuffer[i]);
        if (++cur_line_pos >= 16)
        {
            cur_line_pos = 0;
            ZY_WARNS("Messaging") << "PD:" << cur_line << "PD:" << line_buffer << ZY_ENDL;
            ++cur_line;
        }
    }
    if (cur_line_pos)
    {
        ZY_WARNS("Messaging") << "PD:" << cur_line << "PD:" << line_buffer << ZY_ENDL;
    }
}

int32_t ZyMessageSystem::zeroCodeExpand(uint8_t** data, int32_t* data_size)
{
    if (*data_size < ZY_MINIMUM_VALID_PACKET_SIZE)
    {
        ZY_WARNS("Messaging") << "zeroCodeExpand() called with data_size of " << *data_size << ZY_ENDL;
    }
    mTotalBytesIn += *data_size;
    if (!((*data)[0] & ZY_ZERO_CODE_FLAG))
    {
        return 0;
    }
    const int32_t in_size = *data_size;
    ++mCompressedPacketsIn;
    mCompressedBytesIn += in_size;
    int32_t out_size = 0;
    if (zy_zero_code_expand(*data, in_size, mEncodedRecvBuffer, out_size) == ZCE_OVERFLOW)
    {
        callExceptionFunc(MEX_WROTE_PAST_BUFFER_SIZE);
        *data = mEncodedRecvBuffer;
        *data_size = 0;
        return in_size;
    }
    *data = mEncodedRecvBuffer;
    *data_size = out_size;
    mUncompressedBytesIn += out_size;
    return in_size;
}
