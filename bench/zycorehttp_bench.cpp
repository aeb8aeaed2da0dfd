// The HTTP service against a bare libcurl multi loop, both talking to the same local nginx over
// plain HTTP with keep-alive: small GETs per second with eight in flight, the time from queuing
// a request to its handler with one in flight (p50 and p99), and a 100 MB body in MB/s. The
// bare loop is the ceiling; the service should reach at least 70% of it. The bare loop asks
// for the same request the service makes of a GET with default options (the same headers, the
// cookie engine, every content encoding, the same timeouts), set once per easy handle; the
// service's own costs (its queues, its thread, resetting and preparing a handle per request)
// stay on its side. bareDefaultsSmallGets shows the loop with libcurl's defaults alone.
#include "httprequest.h"

#include "_httplibcurl.h"
#include "_httpservice.h"
#include "bufferarray.h"
#include "httpresponse.h"
#include "zyerror.h"
#include "zytlspeers.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
using namespace ZyCore;
using Clock = std::chrono::steady_clock;

constexpr int kInFlight = 8;
constexpr std::size_t kBigBody = 100u * 1024 * 1024;

// nginx for the whole run, in a temporary folder removed at the end.
class Peer
{
public:
    Peer()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zycorehttp_bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        mDir = pattern;
        mPKI = std::make_unique<zytls::TestPKI>(mDir + "/pki");
        mNginx = std::make_unique<zytls::NginxPeer>(mDir + "/nginx", *mPKI);
        zytls::spit(mNginx->content("small.txt"), std::string(100, 's'));
        // Sparse: the server reads zeros without the disk holding them.
        {
            std::ofstream(mNginx->content("big.bin"));
        }
        std::filesystem::resize_file(mNginx->content("big.bin"), kBigBody);
    }
    ~Peer()
    {
        mNginx.reset();
        std::filesystem::remove_all(mDir);
    }
    bool ok() const { return mPKI->ok() && mNginx->started(); }
    std::string url(const std::string& path) const { return mNginx->httpUrl(path); }

private:
    std::string mDir;
    std::unique_ptr<zytls::TestPKI> mPKI;
    std::unique_ptr<zytls::NginxPeer> mNginx;
};

Peer& peer()
{
    static Peer sPeer;
    return sPeer;
}

// ---- The service ----

struct Counter : HttpHandler
{
    void onCompleted(HttpOpHandle handle, HttpResponse* response) override
    {
        ++mDone;
        if (!response->getStatus())
            ++mFailed;
        if (BufferArray* body = response->getBody())
            mBytes += body->size();
        auto issued = mIssued.find(handle);
        if (issued != mIssued.end())
        {
            mLatencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - issued->second).count());
            mIssued.erase(issued);
        }
    }
    std::size_t mDone = 0, mFailed = 0, mBytes = 0;
    std::unordered_map<HttpOpHandle, Clock::time_point> mIssued;
    std::vector<double> mLatencies;
};

// The service running for one benchmark, stopped and destroyed after it.
class Service
{
public:
    Service()
    {
        ZyError::setDefaultLevel(ZyError::LEVEL_WARN);
        ZyHttp::initialize();
        mOk = bool(HttpRequest::createService()) && bool(HttpRequest::startThread());
        mRequest = std::make_unique<HttpRequest>();
        mHandler = std::make_shared<Counter>();
    }
    ~Service()
    {
        auto stopped = std::make_shared<Counter>();
        if (mRequest->requestStopThread(stopped))
        {
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (stopped->mDone == 0 && Clock::now() < deadline)
                (void)mRequest->update(0);
        }
        mRequest.reset();
        (void)HttpRequest::destroyService();
        ZyHttp::cleanup();
    }
    bool ok() const { return mOk; }

    bool issue(const std::string& url)
    {
        const auto start = Clock::now();
        HttpOpHandle handle = mRequest->requestGet(HttpRequest::DEFAULT_POLICY_CLASS, url, nullptr, nullptr, mHandler);
        if (!handle)
            return false;
        mHandler->mIssued[handle] = start;
        return true;
    }
    /// Delivers completions until `count` have arrived in all.
    void waitFor(std::size_t count)
    {
        while (mHandler->mDone < count)
            (void)mRequest->update(0);
    }
    Counter& counter() { return *mHandler; }

private:
    bool mOk = false;
    std::unique_ptr<HttpRequest> mRequest;
    std::shared_ptr<Counter> mHandler;
};

void reportLatency(benchmark::State& state, std::vector<double>& latencies)
{
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
}

void serviceSmallGets(benchmark::State& state)
{
    if (!peer().ok())
        return state.SkipWithError("nginx did not start");
    Service service;
    if (!service.ok())
        return state.SkipWithError("the HTTP service did not start");
    const std::string url = peer().url("/small.txt");
    std::size_t issued = 0;
    for (int i = 0; i < kInFlight; ++i, ++issued)
        service.issue(url);
    std::size_t completed = 0;
    for (auto _ : state)
    {
        service.waitFor(++completed);
        if (!service.issue(url))
            return state.SkipWithError("request refused");
        ++issued;
    }
    service.waitFor(issued);
    if (service.counter().mFailed)
        state.SkipWithError("some requests failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(serviceSmallGets)->UseRealTime()->MinTime(2.0);

void serviceLatency(benchmark::State& state)
{
    if (!peer().ok())
        return state.SkipWithError("nginx did not start");
    Service service;
    if (!service.ok())
        return state.SkipWithError("the HTTP service did not start");
    const std::string url = peer().url("/small.txt");
    std::size_t completed = 0;
    for (auto _ : state)
    {
        service.issue(url);
        service.waitFor(++completed);
    }
    if (service.counter().mFailed)
        state.SkipWithError("some requests failed");
    reportLatency(state, service.counter().mLatencies);
}
BENCHMARK(serviceLatency)->UseRealTime()->MinTime(2.0);

void serviceBigBody(benchmark::State& state)
{
    if (!peer().ok())
        return state.SkipWithError("nginx did not start");
    Service service;
    if (!service.ok())
        return state.SkipWithError("the HTTP service did not start");
    const std::string url = peer().url("/big.bin");
    std::size_t completed = 0;
    for (auto _ : state)
    {
        service.issue(url);
        service.waitFor(++completed);
    }
    if (service.counter().mFailed || service.counter().mBytes != completed * kBigBody)
        state.SkipWithError("bodies failed or came short");
    state.SetBytesProcessed(std::int64_t(state.iterations() * kBigBody));
}
BENCHMARK(serviceBigBody)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// ---- The bare libcurl multi loop ----

struct Sink
{
    std::vector<char>* buffer = nullptr; // copy into this when set, else count only
    std::size_t bytes = 0;
};

std::size_t sinkWrite(char* data, std::size_t size, std::size_t count, void* user)
{
    Sink* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    if (sink->buffer && sink->bytes + n <= sink->buffer->size())
        std::copy(data, data + n, sink->buffer->data() + sink->bytes);
    sink->bytes += n;
    return n;
}

// Easy handles reused on one multi handle, so connections stay open between transfers.
class BareLoop
{
public:
    /// With serviceOptions the handles ask for what the service asks for a GET with default
    /// options; without, libcurl's defaults.
    BareLoop(int handles, bool serviceOptions) : mSinks(std::size_t(handles))
    {
        curl_global_init(CURL_GLOBAL_ALL);
        mMulti = curl_multi_init();
        if (serviceOptions)
        {
            mHeaders = curl_slist_append(mHeaders, "Connection: keep-alive");
            mHeaders = curl_slist_append(mHeaders, "Keep-alive: 300");
            mHeaders = curl_slist_append(mHeaders, "Pragma:");
        }
        for (int i = 0; i < handles; ++i)
        {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &sinkWrite);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &mSinks[std::size_t(i)]);
            curl_easy_setopt(easy, CURLOPT_PRIVATE, &mSinks[std::size_t(i)]);
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            if (serviceOptions)
            {
                curl_easy_setopt(easy, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
                curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
                curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
                curl_easy_setopt(easy, CURLOPT_AUTOREFERER, 1L);
                curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
                curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
                curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
                curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
                curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
                curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, -1L);
                curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
                curl_easy_setopt(easy, CURLOPT_TIMEOUT, 30L);
                curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
                curl_easy_setopt(easy, CURLOPT_HTTPHEADER, mHeaders);
            }
            mIdle.push_back(easy);
            mAll.push_back(easy);
        }
    }
    ~BareLoop()
    {
        for (CURL* easy : mAll)
        {
            curl_multi_remove_handle(mMulti, easy);
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(mMulti);
        curl_slist_free_all(mHeaders);
        curl_global_cleanup();
    }

    bool start(const std::string& url, std::vector<char>* buffer = nullptr)
    {
        if (mIdle.empty())
            return false;
        CURL* easy = mIdle.back();
        mIdle.pop_back();
        Sink* sink = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &sink);
        sink->buffer = buffer;
        sink->bytes = 0;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        mIssued[easy] = Clock::now();
        return curl_multi_add_handle(mMulti, easy) == CURLM_OK;
    }
    /// Runs transfers until at least one finishes; the number that finished.
    int finishSome()
    {
        int finished = 0;
        while (!finished)
        {
            int running = 0;
            curl_multi_perform(mMulti, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(mMulti, &left))
            {
                if (msg->msg != CURLMSG_DONE)
                    continue;
                long code = 0;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &code);
                if (msg->data.result != CURLE_OK || code != 200)
                    ++mFailed;
                Sink* sink = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &sink);
                mBytes += sink->bytes;
                mLatencies.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - mIssued[msg->easy_handle]).count());
                curl_multi_remove_handle(mMulti, msg->easy_handle);
                mIdle.push_back(msg->easy_handle);
                ++finished;
            }
            if (!finished)
                curl_multi_poll(mMulti, nullptr, 0, 100, nullptr);
        }
        return finished;
    }

    std::size_t mFailed = 0, mBytes = 0;
    std::vector<double> mLatencies;

private:
    CURLM* mMulti = nullptr;
    std::vector<Sink> mSinks;
    std::vector<CURL*> mIdle, mAll;
    std::unordered_map<CURL*, Clock::time_point> mIssued;
    curl_slist* mHeaders = nullptr;
};

void bareSmallGetsWith(benchmark::State& state, bool serviceOptions)
{
    if (!peer().ok())
        return state.SkipWithError("nginx did not start");
    BareLoop loop(kInFlight, serviceOptions);
    const std::string url = peer().url("/small.txt");
    for (int i = 0; i < kInFlight; ++i)
        loop.start(url);
    int ready = 0;
    for (auto _ : state)
    {
        if (ready == 0)
            ready = loop.finishSome();
        --ready;
        loop.start(url);
    }
    if (loop.mFailed)
        state.SkipWithError("some requests failed");
    state.SetItemsProcessed(state.iterations());
}

void bareSmallGets(benchmark::State& state)
{
    bareSmallGetsWith(state, true);
}
BENCHMARK(bareSmallGets)->UseRealTime()->MinTime(2.0);

void bareDefaultsSmallGets(benchmark::State& state)
{
    bareSmallGetsWith(state, false);
}
BENCHMARK(bareDefaultsSmallGets)->UseRealTime()->MinTime(2.0);

void bareLatency(benchmark::State& state)
{
    if (!peer().ok())
        return state.SkipWithError("nginx did not start");
    BareLoop loop(1, true);
    const std::string url = peer().url("/small.txt");
    for (auto _ : state)
    {
        loop.start(url);
        loop.finishSome();
    }
    if (loop.mFailed)
        state.SkipWithError("some requests failed");
    reportLatency(state, loop.mLatencies);
}
BENCHMARK(bareLatency)->UseRealTime()->MinTime(2.0);

void bareBigBody(benchmark::State& state)
{
    if (!peer().ok())
        return state.SkipWithError("nginx did not start");
    BareLoop loop(1, true);
    std::vector<char> buffer(kBigBody);
    const std::string url = peer().url("/big.bin");
    for (auto _ : state)
    {
        loop.start(url, &buffer);
        loop.finishSome();
    }
    if (loop.mFailed || loop.mBytes != state.iterations() * kBigBody)
        state.SkipWithError("bodies failed or came short");
    state.SetBytesProcessed(std::int64_t(state.iterations() * kBigBody));
}
BENCHMARK(bareBigBody)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
} // namespace
