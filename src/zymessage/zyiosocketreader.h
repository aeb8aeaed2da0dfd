// The pipe that drains a socket into its chain's buffer array whenever the pump's poll
// reports data on it.
#pragma once

#include "zypumpio.h"
#include "zysocket.h"

class ZyIOSocketReader : public ZyIOPipe
{
public:
    explicit ZyIOSocketReader(ZySocket::ptr_t socket);

protected:
    ~ZyIOSocketReader() override;
    EStatus process_impl(const ZyChannelDescriptors& channels, buffer_ptr_t& buffer, bool& eos, ZySD& context,
                         ZyPumpIO* pump) override;

private:
    ZySocket::ptr_t mSource;
    bool mInitialized = false;
};
