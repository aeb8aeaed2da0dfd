// What the message system asks of the transfer layer (transfer manager, xfer manager, asset
// storage and the cache-file transfer target). The transfer layer sits beside the message
// system and registers itself here when it exists; until then every call is skipped.
#pragma once

class ZyHost;
class ZyMessageSystem;

class ZyTransferServices
{
public:
    virtual ~ZyTransferServices() = default;

    /// End of a successful start: the transfer manager registers its message handlers.
    virtual void initTransferManager(ZyMessageSystem* system) = 0;
    /// First step of the end: every transfer connection goes.
    virtual void cleanupTransferManager() = 0;
    /// The cache-file transfer target's queue; `shutdown` flushes it for good.
    virtual void updateVFileQueue(bool shutdown) = 0;
    /// Once a frame, from the acknowledgement step: transfer channels, unacknowledged xfer
    /// packets and asset request timeouts, in that order.
    virtual void updateTransfers() = 0;
    virtual void retransmitUnackedXfers() = 0;
    virtual void checkAssetTimeouts() = 0;
    /// A circuit to the host is going: its transfer connection, if any, goes with it.
    virtual void cleanupConnection(const ZyHost& host) = 0;
};

/// The registered transfer layer, or null. Not owned.
ZyTransferServices* zy_transfer_services();
void zy_set_transfer_services(ZyTransferServices* services);
