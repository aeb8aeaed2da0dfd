// How an HTTP request ended (a libcurl result, the library's own code or an HTTP status) and
// its texts. Copies share one details record, so a message set on one is seen by all.
#pragma once

#include "zysd.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZyCore
{
/// The library's own result codes (status type STATUS_TYPE_CORE).
enum HttpCoreCode
{
    CORE_SUCCESS = 0,
    CORE_REPLY_ERROR = 1,
    CORE_SHUTTING_DOWN = 2,
    CORE_OP_CANCELED = 3,
    CORE_BAD_CONTENT_RANGE = 4,
    CORE_HANDLE_NOT_FOUND = 5,
    CORE_BAD_OPTION_TYPE = 6,
    CORE_OPTION_NOT_SET = 7,
    CORE_OPTION_NOT_DYNAMIC = 8,
    CORE_BAD_HTTP_STATUS = 9,
    CORE_NO_RESOURCE = 10
};

class HttpStatus
{
public:
    typedef std::int16_t type_enum_t;

    enum type_enum
    {
        STATUS_TYPE_CURL_EASY = 0,
        STATUS_TYPE_CURL_MULTI = 1,
        STATUS_TYPE_CORE = 2,
        STATUS_TYPE_HTTP_MIN = 100,
        STATUS_TYPE_HTTP_MAX = 999
    };

    /// Success: the library's own type, code 0.
    HttpStatus();
    /// An HTTP reply: success for 2xx, otherwise failure (CORE_REPLY_ERROR).
    explicit HttpStatus(int httpCode);
    HttpStatus(int httpCode, const std::string& message);
    /// Exactly the given type and code.
    HttpStatus(int type, int status);

    HttpStatus(const HttpStatus&) = default;
    HttpStatus& operator=(const HttpStatus&) = default;

    bool operator==(const HttpStatus& rhs) const;
    bool operator!=(const HttpStatus& rhs) const { return !(*this == rhs); }

    bool isSuccess() const { return mDetails->mStatus == 0; }
    explicit operator bool() const { return isSuccess(); }
    bool operator!() const { return !isSuccess(); }

    /// Type in the high 16 bits, the sign-extended status in the low ones.
    operator unsigned int() const;
    unsigned int toULong() const { return static_cast<unsigned int>(*this); }

    std::string toString() const;
    std::string toTerseString() const;
    /// The packed form as 8 lower-case hexadecimal digits.
    std::string toHex() const;
    /// Whether the policy may try the request again after this failure.
    bool isRetryable() const;

    bool isHttpStatus() const
    {
        return mDetails->mType >= STATUS_TYPE_HTTP_MIN && mDetails->mType <= STATUS_TYPE_HTTP_MAX;
    }

    type_enum_t getType() const { return mDetails->mType; }
    void setType(type_enum_t type) { mDetails->mType = type; }
    std::int16_t getStatus() const { return mDetails->mStatus; }
    void setStatus(std::int16_t status) { mDetails->mStatus = status; }
    const std::string& getMessage() const { return mDetails->mMessage; }
    void setMessage(const std::string& message) { mDetails->mMessage = message; }
    const ZySD& getErrorData() const { return mDetails->mErrorData; }
    void setErrorData(const ZySD& data) { mDetails->mErrorData = data; }

private:
    struct Details
    {
        type_enum_t mType = STATUS_TYPE_CORE;
        std::int16_t mStatus = 0;
        std::string mMessage;
        ZySD mErrorData;
    };
    std::shared_ptr<Details> mDetails;
};
} // namespace ZyCore
