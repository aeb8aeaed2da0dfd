// The security API handler installed by the credential store.
#include "zysecapi.h"

ZyPointer<ZySecAPIHandler> gSecAPIHandler;

ZyCertificateChain::~ZyCertificateChain() = default;
ZyCertificateStore::~ZyCertificateStore() = default;
ZySecAPIHandler::~ZySecAPIHandler() = default;
