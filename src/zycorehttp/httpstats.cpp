// HTTP statistics: one lock around the accumulators and counts, since the worker records while
// the main thread creates request objects and writes the summary.
#include "httpstats.h"

#include "zyerror.h"

#include <iomanip>
#include <sstream>

namespace ZyCore
{
std::string byte_count_converter(float bytes)
{
    static const char suffixes[] = "BKMG";
    int divisions = 0;
    while (bytes > 1024.0f && divisions < 3)
    {
        bytes /= 1024.0f;
        ++divisions;
    }
    std::ostringstream out;
    out << std::setprecision(4) << bytes << suffixes[divisions];
    return out.str();
}

HTTPStats::HTTPStats() = default;
HTTPStats::~HTTPStats() = default;

void HTTPStats::reset()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDataDown.reset();
    mDataUp.reset();
    mRequests = 0;
    mResultCodes.clear();
}

void HTTPStats::recordDataDown(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDataDown.push(static_cast<float>(bytes));
}

void HTTPStats::recordDataUp(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDataUp.push(static_cast<float>(bytes));
}

void HTTPStats::recordRequestCreated()
{
    std::lock_guard<std::mutex> lock(mMutex);
    ++mRequests;
}

void HTTPStats::recordResultCode(int code)
{
    std::lock_guard<std::mutex> lock(mMutex);
    ++mResultCodes[code];
}

std::int32_t HTTPStats::getRequestCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

float HTTPStats::getDataDownSum() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDataDown.getSum();
}

float HTTPStats::getDataUpSum() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDataUp.getSum();
}

std::string HTTPStats::getSummary() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::ostringstream out;
    out << "HTTP DATA SUMMARY\n";
    out << "HTTP Transfer counts:\n";
    out << "Data Sent: " << byte_count_converter(mDataUp.getSum()) << "   (" << mDataUp.getSum() << ")\n";
    out << "Data Recv: " << byte_count_converter(mDataDown.getSum()) << "   (" << mDataDown.getSum() << ")\n";
    out << "Total requests: " << mRequests << "(request objects created)\n";
    out << "\n";
    out << "Result Codes:\n";
    out << "--- -----\n";
    for (const auto& [code, count] : mResultCodes)
        out << code << " " << count << "\n";
    return out.str();
}

void HTTPStats::dumpStats() const
{
    const std::string summary = getSummary();
    ZY_WARNS("HTTPCore") << summary << ZY_ENDL;
}
} // namespace ZyCore
