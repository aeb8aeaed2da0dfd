// Test helper: the HTTP service of one test and a client of it that runs GETs to completion.
// Construct it, set static options on the service, start(), then get(); the destructor stops
// the worker and destroys the service.
#pragma once

#include "_httplibcurl.h"
#include "_httpservice.h"
#include "bufferarray.h"
#include "httprequest.h"
#include "httpresponse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class HttpServiceClient
{
public:
    struct Completion
    {
        ZyCore::HttpStatus mStatus;
        std::string mBody;
    };

    struct Recorder : ZyCore::HttpHandler
    {
        void onCompleted(ZyCore::HttpOpHandle, ZyCore::HttpResponse* response) override
        {
            Completion done;
            done.mStatus = response->getStatus();
            if (ZyCore::BufferArray* body = response->getBody())
            {
                done.mBody.resize(body->size());
                EXPECT_EQ(body->read(0, done.mBody.data(), done.mBody.size()), done.mBody.size());
            }
            mDone.push_back(done);
        }
        std::vector<Completion> mDone;
    };

    HttpServiceClient()
    {
        ZyCore::ZyHttp::initialize();
        mMade = bool(ZyCore::HttpRequest::createService());
    }
    ~HttpServiceClient()
    {
        if (mRequest && ZyCore::HttpService::getState() == ZyCore::HttpService::RUNNING)
        {
            auto stopped = std::make_shared<Recorder>();
            if (mRequest->requestStopThread(stopped))
                (void)waitFor(*stopped, 1);
        }
        mRequest.reset();
        if (mMade)
        {
            EXPECT_TRUE(ZyCore::HttpRequest::destroyService());
            ZyCore::ZyHttp::cleanup();
        }
    }
    HttpServiceClient(const HttpServiceClient&) = delete;
    HttpServiceClient& operator=(const HttpServiceClient&) = delete;

    bool made() const { return mMade; }

    /// Starts the worker; static options must be set before.
    [[nodiscard]] bool start()
    {
        if (!mMade || !ZyCore::HttpRequest::startThread())
            return false;
        mRequest.emplace();
        return true;
    }

    /// One GET to completion (30 s at most); a failure to queue or to complete fails the test.
    Completion get(const std::string& url, ZyCore::HttpOptions::ptr_t options = nullptr)
    {
        auto recorder = std::make_shared<Recorder>();
        if (!mRequest->requestGet(ZyCore::HttpRequest::DEFAULT_POLICY_CLASS, url, options, nullptr, recorder))
        {
            ADD_FAILURE() << "not queued: " << mRequest->getStatus().toString();
            return {};
        }
        if (!waitFor(*recorder, 1))
        {
            ADD_FAILURE() << "no completion for " << url;
            return {};
        }
        return recorder->mDone.front();
    }

private:
    bool waitFor(Recorder& recorder, std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (recorder.mDone.size() < count && std::chrono::steady_clock::now() < deadline)
        {
            (void)mRequest->update(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return recorder.mDone.size() >= count;
    }

    bool mMade = false;
    std::optional<ZyCore::HttpRequest> mRequest;
};
