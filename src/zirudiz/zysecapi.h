// The part of the security API that the HTTP set-up calls to judge a server's certificate
// chain: a handler that gives the certificate store and builds chains from a TLS handshake,
// the store's validation, and the exceptions a failed validation throws. The credential
// store supplies the implementation; the handler is installed in gSecAPIHandler.
#pragma once

#include "zyexception.h"
#include "zypointer.h"
#include "zysd.h"
#include "zythreadsaferefcount.h"

#include <string>

struct x509_store_ctx_st;

// Validation flags of ZyCertificateStore::validate.
inline constexpr int VALIDATION_POLICY_TIME = 1;            ///< validity period
inline constexpr int VALIDATION_POLICY_TRUSTED = 2;         ///< a trusted certificate at the root
inline constexpr int VALIDATION_POLICY_HOSTNAME = 4;        ///< leaf common name against "hostname"
inline constexpr int VALIDATION_POLICY_SSL_KU = 8;          ///< server key usage of the leaf
inline constexpr int VALIDATION_POLICY_CA_KU = 16;          ///< key usage of the issuers
inline constexpr int VALIDATION_POLICY_CA_BASIC_CONSTRAINTS = 32;

/// A failed validation: a message and the offending certificate's data.
class ZyCertException : public ZyException
{
public:
    ZyCertException(const ZySD& certData, const std::string& message)
        : ZyException(message), mCertData(certData)
    {
    }
    const ZySD& getCertData() const { return mCertData; }

private:
    ZySD mCertData;
};

/// The chain does not end in a certificate the store trusts.
class ZyCertValidationTrustException : public ZyCertException
{
public:
    using ZyCertException::ZyCertException;
};

/// A chain of certificates, leaf first.
class ZyCertificateChain : public ZyThreadSafeRefCount
{
protected:
    ~ZyCertificateChain() override;
};

class ZyCertificateStore : public ZyThreadSafeRefCount
{
public:
    /// Returns when the chain is valid under the flags; throws a ZyCertException otherwise.
    virtual void validate(int validationFlags, ZyPointer<ZyCertificateChain> chain, const ZySD& params) = 0;

protected:
    ~ZyCertificateStore() override;
};

/// May be called from the HTTP worker thread.
class ZySecAPIHandler : public ZyThreadSafeRefCount
{
public:
    virtual ZyPointer<ZyCertificateStore> getCertificateStore(const std::string& storeId) = 0;
    virtual ZyPointer<ZyCertificateChain> getCertificateChain(x509_store_ctx_st* context) = 0;

protected:
    ~ZySecAPIHandler() override;
};

extern ZyPointer<ZySecAPIHandler> gSecAPIHandler;
