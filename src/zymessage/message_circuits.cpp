// Circuit codes and the opening and closing of circuits: enableCircuit, disableCircuit and the
// built-in handlers of the circuit-code, open, close and ping messages.
#include "message.h"

#include "message_prehash.h"
#include "zycircuit.h"
#include "zycircuitdata.h"
#include "zyerror.h"
#include "zymessagestringtable.h"

void ZyMessageSystem::enableCircuit(const ZyHost& host, bool trusted)
{
    ZyCircuitData* cdp = mCircuitInfo.findCircuit(host);
    if (cdp)
    {
        cdp->setAlive(true);
    }
    else
    {
        cdp = mCircuitInfo.addCircuitData(host, 0);
    }
    cdp->setTrusted(trusted);
}

void ZyMessageSystem::disableCircuit(const ZyHost& host)
{
    ZY_INFOS("Messaging") << "ZyMessageSystem::disableCircuit for " << host << ZY_ENDL;
    uint64_t key = hostKey(host);
    auto bound = mIPPortToCircuitCode.find(key);
    uint32_t code = bound == mIPPortToCircuitCode.end() ? 0 : bound->second;
    if (!code)
    {
        ZY_WARNS("Messaging") << "Couldn't find circuit code for " << host << ZY_ENDL;
        return;
    }
    if (mCircuitCodes.erase(code))
    {
        ZY_INFOS("Messaging") << "Circuit " << code << " removed from list" << ZY_ENDL;
    }
    auto address = mCircuitCodeToIPPort.find(code);
    if (address != mCircuitCodeToIPPort.end())
    {
        uint64_t old_key = address->second;
        mCircuitCodeToIPPort.erase(address);
        ZY_INFOS("Messaging") << "Host " << hostFromKey(old_key) << " circuit " << code
                              << " removed from lookup table" << ZY_ENDL;
        mIPPortToCircuitCode.erase(old_key);
    }
    mCircuitInfo.removeCircuitData(host);
}

void ZyMessageSystem::processAddCircuitCode(ZyMessageSystem* msg, void*)
{
    uint32_t code = 0;
    ZyUUID session_id;
    msg->getU32Fast(_PREHASH_CircuitCode, _PREHASH_Code, code);
    msg->getUUIDFast(_PREHASH_CircuitCode, _PREHASH_SessionID, session_id);
    (void)msg->addCircuitCode(code, session_id);
}

void ZyMessageSystem::processUseCircuitCode(ZyMessageSystem* msg, void* user)
{
    uint32_t code = 0;
    msg->getU32Fast(_PREHASH_CircuitCode, _PREHASH_Code, code);
    msg->useCircuitCode(code, user ? static_cast<ZyUseCircuitCodeResponder*>(user) : nullptr);
}

void ZyMessageSystem::useCircuitCode(uint32_t code, ZyUseCircuitCodeResponder* responder)
{
    if (!code)
    {
        ZY_WARNS("Messaging") << "Got zero circuit code in use_circuit_code" << ZY_ENDL;
        return;
    }
    auto announced = mCircuitCodes.find(code);
    if (announced == mCircuitCodes.end())
    {
        ZY_WARNS("Messaging") << "UseCircuitCode for " << code
                              << " received without AddCircuitCode message - aborting" << ZY_ENDL;
        return;
    }
    ZyUUID id;
    ZyUUID session_id;
    getUUIDFast(_PREHASH_CircuitCode, _PREHASH_ID, id);
    getUUIDFast(_PREHASH_CircuitCode, _PREHASH_SessionID, session_id);
    if (session_id != announced->second)
    {
        // Never echo the expected session: a peer guessing sessions must learn nothing.
        ZY_WARNS("Messaging") << "UseCircuitCode unmatched session id for circuit " << code << " from "
                              << getSender() << ZY_ENDL;
        return;
    }

    const ZyHost sender = getSender();
    const uint64_t key = hostKey(sender);
    auto code_entry = mCircuitCodeToIPPort.find(code);
    const uint64_t old_key = code_entry == mCircuitCodeToIPPort.end() ? 0 : code_entry->second;
    auto address_entry = mIPPortToCircuitCode.find(key);
    const uint32_t old_code = address_entry == mIPPortToCircuitCode.end() ? 0 : address_entry->second;

    if (old_key)
    {
        if (old_key == key && old_code == code)
        {
            ZY_INFOS("Messaging") << "Got duplicate UseCircuitCode for circuit " << code << " to " << sender
                                  << ZY_ENDL;
            return;
        }
        auto derelict = mIPPortToCircuitCode.find(old_key);
        uint32_t w = derelict == mIPPortToCircuitCode.end() ? 0 : derelict->second;
        mCircuitCodeToIPPort.erase(w);
        mIPPortToCircuitCode.erase(old_key);
        ZY_INFOS("Messaging") << "Removing derelict lookup entry for circuit " << old_code << " to "
                              << hostFromKey(old_key) << ZY_ENDL;
    }

    if (old_code)
    {
        ZyHost h(sender.getAddress(), sender.getPort());
        ZY_WARNS("Messaging") << "Disabling existing circuit for " << h << ZY_ENDL;
        disableCircuit(h);
        if (old_code == code)
        {
            ZY_WARNS("Messaging") << "Asymmetrical circuit to ip/port lookup!" << ZY_ENDL;
            ZY_WARNS("Messaging") << "Multiple circuit codes for " << h << " probably!" << ZY_ENDL;
            ZY_WARNS("Messaging") << "Permanently disabling circuit" << ZY_ENDL;
            return;
        }
        ZY_WARNS("Messaging") << "Circuit code changed for " << sender << " from " << old_code << " to "
                              << code << ZY_ENDL;
    }

    const bool had = mCircuitInfo.findCircuit(sender) != nullptr;
    enableCircuit(sender, false);
    ZyCircuitData* cdp = mCircuitInfo.findCircuit(sender);
    cdp->setRemoteID(id);
    cdp->setRemoteSessionID(session_id);
    if (!had)
    {
        // The per-packet bookkeeping of the receive loop ran before this circuit existed.
        cdp->checkPacketInID(mCurrentRecvPacketID, false);
    }
    mIPPortToCircuitCode[key] = code;
    mCircuitCodeToIPPort[code] = key;
    ZY_INFOS("Messaging") << "Circuit code " << code << " from " << sender << " for agent " << id
                          << " in session " << session_id << ZY_ENDL;
    if (responder)
    {
        responder->circuitCodeUsed(sender, id);
    }
}

void open_circuit(ZyMessageSystem* msgsystem, void*)
{
    uint32_t ip = 0;
    uint16_t port = 0;
    msgsystem->getIPAddrFast(_PREHASH_CircuitInfo, _PREHASH_IP, ip);
    msgsystem->getIPPortFast(_PREHASH_CircuitInfo, _PREHASH_Port, port);
    msgsystem->enableCircuit(ZyHost(ip, port), false);
}

void close_circuit(ZyMessageSystem* msgsystem, void*)
{
    msgsystem->disableCircuit(msgsystem->getSender());
}

void process_start_ping_check(ZyMessageSystem* msgsystem, void*)
{
    uint8_t ping_id = 0;
    msgsystem->getU8Fast(_PREHASH_PingID, _PREHASH_PingID, ping_id);
    ZyCircuitData* cdp = msgsystem->mCircuitInfo.findCircuit(msgsystem->getSender());
    if (cdp)
    {
        uint32_t oldest = 0;
        msgsystem->getU32Fast(_PREHASH_PingID, _PREHASH_OldestUnacked, oldest);
        cdp->clearDuplicateList(oldest);
    }
    msgsystem->newMessageFast(_PREHASH_CompletePingCheck);
    msgsystem->nextBlockFast(_PREHASH_PingID);
    msgsystem->addU8Fast(_PREHASH_PingID, ping_id);
    (void)msgsystem->sendMessage(msgsystem->getSender());
}

void process_complete_ping_check(ZyMessageSystem* msgsystem, void*)
{
    uint8_t ping_id = 0;
    msgsystem->getU8Fast(_PREHASH_PingID, _PREHASH_PingID, ping_id);
    ZyCircuitData* cdp = msgsystem->mCircuitInfo.findCircuit(msgsystem->getSender());
    if (cdp)
    {
        cdp->pingTimerStop(ping_id);
    }
}
