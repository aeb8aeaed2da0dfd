// The one registration point of the transfer layer.
#include "zytransferservices.h"

namespace
{
ZyTransferServices* sTransferServices = nullptr;
}

ZyTransferServices* zy_transfer_services()
{
    return sTransferServices;
}

void zy_set_transfer_services(ZyTransferServices* services)
{
    sTransferServices = services;
}
