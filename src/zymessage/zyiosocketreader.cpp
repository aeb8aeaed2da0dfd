// The pipe that drains a socket into its chain's buffer array.
#include "zyiosocketreader.h"

#include "zyapr.h"
#include "zyerror.h"

#include <apr_network_io.h>

namespace {

constexpr apr_size_t READ_CHUNK = 1024;

} // namespace

ZyIOSocketReader::ZyIOSocketReader(ZySocket::ptr_t socket) : mSource(std::move(socket))
{
}

ZyIOSocketReader::~ZyIOSocketReader() = default;

ZyIOPipe::EStatus ZyIOSocketReader::process_impl(const ZyChannelDescriptors& channels, buffer_ptr_t& buffer,
                                                 bool& eos, ZySD&, ZyPumpIO* pump)
{
    if (!mSource)
        return STATUS_PRECONDITION_NOT_MET;
    if (!mInitialized)
    {
        mInitialized = true;
        if (pump)
        {
            ZY_DEBUGS() << "Initializing poll descriptor for ZyIOSocketReader." << ZY_ENDL;
            apr_pollfd_t poll{};
            poll.p = nullptr;
            poll.desc_type = APR_POLL_SOCKET;
            poll.reqevents = APR_POLLIN;
            poll.rtnevents = 0;
            poll.desc.s = mSource->getSocket();
            poll.client_data = nullptr;
            if (!pump->setConditional(this, &poll))
                ZY_WARNS() << "ZyIOSocketReader could not register its poll descriptor" << ZY_ENDL;
        }
    }

    // Drain everything that has arrived: read until a read comes back short.
    char read_buf[READ_CHUNK];
    apr_size_t len = 0;
    apr_status_t status = APR_SUCCESS;
    do
    {
        len = READ_CHUNK;
        status = apr_socket_recv(mSource->getSocket(), read_buf, &len);
        if (len > 0 && buffer &&
            !buffer->append(channels.out(), reinterpret_cast<const std::uint8_t*>(read_buf), std::int32_t(len)))
        {
            ZY_WARNS() << "ZyIOSocketReader could not store " << len << " bytes read" << ZY_ENDL;
            return STATUS_ERROR;
        }
    } while (status == APR_SUCCESS && len == READ_CHUNK);

    ZY_DEBUGS() << "socket read status: " << status << ZY_ENDL;
    if (APR_STATUS_IS_EAGAIN(status))
        return STATUS_OK;
    if (APR_STATUS_IS_EOF(status))
    {
        // The peer is gone: stop polling this socket and let the chain move past the reader.
        if (pump && !pump->setConditional(this, nullptr))
            ZY_WARNS() << "ZyIOSocketReader could not clear its poll descriptor" << ZY_ENDL;
        eos = true;
        return STATUS_DONE;
    }
    return zy_apr_warn_status(status) ? STATUS_ERROR : STATUS_OK;
}
