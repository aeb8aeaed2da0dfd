// What a handler receives when its request completes: final status, body, headers, range,
// content type, retry counts and transfer statistics. Reference counted; lives for the call
// unless the handler takes a reference of its own.
#pragma once

#include "_refcounted.h"
#include "httpheaders.h"
#include "httpstatus.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZyCore
{
class BufferArray;

class HttpResponse : public ZyCoreInt::RefCounted
{
public:
    struct TransferStats
    {
        typedef std::shared_ptr<TransferStats> ptr_t;

        double mSizeDownload = 0.0;
        double mTotalTime = 0.0;
        double mSpeedDownload = 0.0;
    };

    HttpResponse();

    const HttpStatus& getStatus() const { return mStatus; }
    void setStatus(const HttpStatus& status) { mStatus = status; }

    BufferArray* getBody() const { return mBufferArray; }
    /// Takes a reference on the new body and releases the old one (unless they are the same).
    void setBody(BufferArray* body);
    std::size_t getBodySize() const;

    const HttpHeaders::ptr_t& getHeaders() const { return mHeaders; }
    void setHeaders(const HttpHeaders::ptr_t& headers) { mHeaders = headers; }

    void getRange(unsigned int* offset, unsigned int* length, unsigned int* full) const
    {
        *offset = mReplyOffset;
        *length = mReplyLength;
        *full = mReplyFullLength;
    }
    void setRange(unsigned int offset, unsigned int length, unsigned int full)
    {
        mReplyOffset = offset;
        mReplyLength = length;
        mReplyFullLength = full;
    }

    const std::string& getContentType() const { return mContentType; }
    void setContentType(const std::string& type) { mContentType = type; }

    void getRetries(unsigned int* retries, unsigned int* retries503) const
    {
        if (retries)
            *retries = mRetries;
        if (retries503)
            *retries503 = m503Retries;
    }
    void setRetries(unsigned int retries, unsigned int retries503)
    {
        mRetries = retries;
        m503Retries = retries503;
    }

    const std::string& getRequestURL() const { return mRequestUrl; }
    void setRequestURL(const std::string& url) { mRequestUrl = url; }

    const std::string& getRequestMethod() const { return mRequestMethod; }
    void setRequestMethod(const std::string& method) { mRequestMethod = method; }

    const TransferStats::ptr_t& getTransferStats() const { return mStats; }
    void setTransferStats(const TransferStats::ptr_t& stats) { mStats = stats; }

protected:
    ~HttpResponse() override;

private:
    HttpStatus mStatus;
    unsigned int mReplyOffset = 0;
    unsigned int mReplyLength = 0;
    unsigned int mReplyFullLength = 0;
    BufferArray* mBufferArray = nullptr;
    HttpHeaders::ptr_t mHeaders;
    std::string mContentType;
    unsigned int mRetries = 0;
    unsigned int m503Retries = 0;
    std::string mRequestUrl;
    std::string mRequestMethod;
    TransferStats::ptr_t mStats;
};
} // namespace ZyCore
