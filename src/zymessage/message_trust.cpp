// Trusted circuits: asking for trust with a digest over the shared secret, granting and
// refusing it, and the queries on trust that the receive loop and the HTTP road use.
#include "message.h"

#include "message_prehash.h"
#include "zycircuit.h"
#include "zycircuitdata.h"
#include "zyerror.h"
#include "zymessagestringtable.h"

void ZyMessageSystem::sendCreateTrustedCircuit(const ZyHost& host, const ZyUUID& id1, const ZyUUID& id2)
{
    if (get_shared_secret().empty())
    {
        return;
    }
    if (id1.isNull())
    {
        ZY_WARNS("Messaging") << "Can't send CreateTrustedCircuit to " << host
                              << " because we don't have the local end point ID" << ZY_ENDL;
        return;
    }
    if (id2.isNull())
    {
        ZY_WARNS("Messaging") << "Can't send CreateTrustedCircuit to " << host
                              << " because we don't have the remote end point ID" << ZY_ENDL;
        return;
    }
    char digest[33];
    if (!generateDigestForWindowAndUUIDs(digest, TRUST_TIME_WINDOW, id1, id2))
    {
        return;
    }
    newMessageFast(_PREHASH_CreateTrustedCircuit);
    nextBlockFast(_PREHASH_DataBlock);
    addUUIDFast(_PREHASH_EndPointID, id1);
    addBinaryDataFast(_PREHASH_Digest, digest, 32);
    // The digest proves knowledge of the secret for a few seconds: it stays out of the log.
    ZY_INFOS("Messaging") << "Sending CreateTrustedCircuit to " << host << ZY_ENDL;
    (void)sendMessage(host);
}

void ZyMessageSystem::reallySendDenyTrustedCircuit(const ZyHost& host)
{
    ZyCircuitData* cdp = mCircuitInfo.findCircuit(host);
    if (!cdp)
    {
        ZY_WARNS("Messaging") << "Not sending DenyTrustedCircuit to host without a circuit." << ZY_ENDL;
        return;
    }
    ZY_INFOS("Messaging") << "Sending DenyTrustedCircuit to " << host << ZY_ENDL;
    newMessageFast(_PREHASH_DenyTrustedCircuit);
    nextBlockFast(_PREHASH_DataBlock);
    addUUIDFast(_PREHASH_EndPointID, cdp->getLocalEndPointID());
    (void)sendMessage(host);
}

bool ZyMessageSystem::isTrustedSender(const ZyHost& host) const
{
    ZyCircuitData* cdp = mCircuitInfo.findCircuit(host);
    return cdp && cdp->getTrusted();
}

namespace
{
/// The public-interface check shared by the two handlers; false when the message is to be
/// ignored.
bool passesPublicInterfaceCheck(ZyMessageSystem* msg, const char* what)
{
    const ZyHost& untrusted = msg->getUntrustedInterface();
    if (untrusted.getAddress() == 0 || untrusted.getAddress() != msg->getReceivingInterface().getAddress())
    {
        return true;
    }
    if (msg->getBlockUntrustedInterface())
    {
        ZY_WARNS("Messaging") << "Ignoring " << what << " on public interface from host: " << msg->getSender()
                              << ZY_ENDL;
        return false;
    }
    ZY_WARNS("Messaging") << "Processing " << what << " on public interface from host: " << msg->getSender()
                          << ZY_ENDL;
    return true;
}
} // namespace

void process_create_trusted_circuit(ZyMessageSystem* msg, void*)
{
    if (get_shared_secret().empty())
    {
        return;
    }
    ZyUUID remote_id;
    msg->getUUIDFast(_PREHASH_DataBlock, _PREHASH_EndPointID, remote_id);
    const ZyHost sender = msg->getSender();
    ZyCircuitData* cdp = msg->mCircuitInfo.findCircuit(sender);
    if (!cdp)
    {
        ZY_WARNS("Messaging") << "Attempt to create trusted circuit without circuit data: " << sender << ZY_ENDL;
        return;
    }
    ZyUUID local_id = cdp->getLocalEndPointID();
    if (remote_id == local_id)
    {
        return;
    }
    if (!passesPublicInterfaceCheck(msg, "CreateTrustedCircuit"))
    {
        return;
    }
    if (msg->getSizeFast(_PREHASH_DataBlock, _PREHASH_Digest) != 32)
    {
        return;
    }
    char digest[33];
    msg->getBinaryDataFast(_PREHASH_DataBlock, _PREHASH_Digest, digest, 32);
    digest[32] = '\0';
    if (ZyMessageSystem::isMatchingDigestForWindowAndUUIDs(digest, ZyMessageSystem::TRUST_TIME_WINDOW, local_id,
                                                           remote_id))
    {
        cdp->setTrusted(true);
        ZY_INFOS("Messaging") << "Trusted digest from " << sender << ZY_ENDL;
        return;
    }
    if (cdp->getTrusted())
    {
        ZY_WARNS("Messaging") << "Ignoring bad digest from known trusted circuit: " << digest << " host: " << sender
                              << ZY_ENDL;
        return;
    }
    ZY_WARNS("Messaging") << "Bad digest from known circuit: " << digest << " host: " << sender << ZY_ENDL;
    msg->queueDenyTrustedCircuit(sender);
}

void process_deny_trusted_circuit(ZyMessageSystem* msg, void*)
{
    if (get_shared_secret().empty())
    {
        return;
    }
    ZyUUID remote_id;
    msg->getUUIDFast(_PREHASH_DataBlock, _PREHASH_EndPointID, remote_id);
    const ZyHost sender = msg->getSender();
    ZyCircuitData* cdp = msg->mCircuitInfo.findCircuit(sender);
    if (!cdp)
    {
        return;
    }
    ZyUUID local_id = cdp->getLocalEndPointID();
    if (remote_id == local_id)
    {
        return;
    }
    if (!passesPublicInterfaceCheck(msg, "DenyTrustedCircuit"))
    {
        return;
    }
    ZY_INFOS("Messaging") << "Got DenyTrustedCircuit. Sending CreateTrustedCircuit to " << sender << ZY_ENDL;
    msg->sendCreateTrustedCircuit(sender, local_id, remote_id);
}
