// How an HTTP request ended (a libcurl result, the library's own code or an HTTP status) and
// its texts. Copies share one details record, so a message set on one is seen by all.
#pragma once

#include "zysd.h"

#include <atomic>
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

    /// The copy shares the details record of other (creating it there when it had none yet).
    HttpStatus(const HttpStatus& other);
    HttpStatus& operator=(const HttpStatus& other);
    /// Takes over other's record; other is left a plain success.
    HttpStatus(HttpStatus&& other) noexcept;
    HttpStatus& operator=(HttpStatus&& other) noexcept;
    ~HttpStatus();

    bool operator==(const HttpStatus& rhs) const;
    bool operator!=(const HttpStatus& rhs) const { return !(*this == rhs); }

    bool isSuccess() const { return getStatus() == 0; }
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
        const type_enum_t type = getType();
        return type >= STATUS_TYPE_HTTP_MIN && type <= STATUS_TYPE_HTTP_MAX;
    }

    type_enum_t getType() const
    {
        const Details* details = mDetails.load(std::memory_order_acquire);
        return details ? details->mType : type_enum_t(STATUS_TYPE_CORE);
    }
    void setType(type_enum_t type) { record()->mType = type; }
    std::int16_t getStatus() const
    {
        const Details* details = mDetails.load(std::memory_order_acquire);
        return details ? details->mStatus : std::int16_t(0);
    }
    void setStatus(std::int16_t status) { record()->mStatus = status; }
    const std::string& getMessage() const;
    void setMessage(const std::string& message) { record()->mMessage = message; }
    const ZySD& getErrorData() const;
    void setErrorData(const ZySD& data) { record()->mErrorData = data; }

private:
    struct Details
    {
        std::atomic<int> mRefs{1};
        type_enum_t mType = STATUS_TYPE_CORE;
        std::int16_t mStatus = 0;
        std::string mMessage;
        ZySD mErrorData;
    };

    /// The details record, created on first need. A status that is only made and read (the
    /// success every poll of the reply queue returns) never allocates one.
    Details* record() const;
    static void unref(Details* details);

    /// Null stands for the plain success record: type STATUS_TYPE_CORE, code 0, no texts.
    /// Atomic because copying a const status may create the record it shares.
    mutable std::atomic<Details*> mDetails{nullptr};
};
} // namespace ZyCore
