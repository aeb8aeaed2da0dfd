// What the HTTP service did while the program ran (bytes each way, request objects, final
// result codes), summarised in the log when the application shuts HTTP down. Safe from any thread.
#pragma once

#include "zysingleton.h"
#include "zystatsaccumulator.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace ZyCore
{
class HTTPStats : public ZySimpleton<HTTPStats>
{
public:
    HTTPStats();
    ~HTTPStats();

    void reset();

    void recordDataDown(std::size_t bytes);
    void recordDataUp(std::size_t bytes);
    void recordBytesReceived(std::size_t bytes) { recordDataDown(bytes); }
    void recordBytesSent(std::size_t bytes) { recordDataUp(bytes); }
    void recordRequestCreated();
    void recordResultCode(int code);

    /// The summary text that dumpStats logs.
    std::string getSummary() const;
    /// Logs the summary as one warning under "HTTPCore".
    void dumpStats() const;

    std::int32_t getRequestCount() const;
    float getDataDownSum() const;
    float getDataUpSum() const;

private:
    mutable std::mutex mMutex;
    ZyStatsAccumulator mDataDown;
    ZyStatsAccumulator mDataUp;
    std::int32_t mRequests = 0;
    std::map<std::int32_t, std::int32_t> mResultCodes;
};

/// A byte count with 4 significant digits and one of "BKMG" (at most three divisions by 1024).
std::string byte_count_converter(float bytes);
} // namespace ZyCore
