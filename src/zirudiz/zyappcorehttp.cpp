// The application's HTTP set-up: service start and stop, the policy classes and their
// settings, and the certificate check.
#include "zyappcorehttp.h"

#include "httpoptions.h"
#include "httprequest.h"
#include "httpstats.h"
#include "zycontrol.h"
#include "zycorehttputil.h"
#include "zydir.h"
#include "zyerror.h"
#include "zyexception.h"
#include "zyfile.h"
#include "zysecapi.h"
#include "zytimer.h"
#include "zyuri.h"
#include "zyuserwarningmsg.h"

#include "_httplibcurl.h"

#include <memory>

bool gDisconnected = false;

namespace
{
struct InitData
{
    std::uint32_t mDefault;
    std::uint32_t mMin;
    std::uint32_t mMax;
    std::uint32_t mRate;
    bool mPipelined;
    std::string mKey;
    const char* mUsage;
};

const InitData init_data[ZyAppCoreHttp::APP_HTTP_COUNT] = {
    {8, 8, 8, 0, false, "", "other"},
    {8, 1, 12, 0, true, "TextureFetchConcurrency", "texture fetch"},
    {32, 1, 128, 0, false, "MeshMaxConcurrentRequests", "mesh fetch"},
    {8, 1, 32, 0, true, "Mesh2MaxConcurrentRequests", "mesh2 fetch"},
    {2, 1, 8, 0, false, "", "large mesh fetch"},
    {2, 1, 8, 0, false, "", "asset upload"},
    {32, 32, 32, 0, false, "", "long poll"},
    {4, 1, 4, 0, false, "", "inventory"},
    {2, 1, 8, 0, false, "RenderMaterials", "material manager requests"},
    {2, 1, 32, 0, false, "Agent", "Agent requests"},
};

const char kNoVerifySSLCert[] = "NoVerifySSLCert";

void ssl_verification_changed()
{
    ZyCore::HttpOptions::setDefaultSSLVerifyPeer(!gSavedSettings.getBOOL(kNoVerifySSLCert));
}

// The service never owns the application's handler.
struct NoOpDeletor
{
    void operator()(ZyCore::HttpHandler*) const {}
};
} // namespace

ZyAppCoreHttp::ZyAppCoreHttp() = default;

ZyAppCoreHttp::~ZyAppCoreHttp()
{
    delete mRequest;
    mRequest = nullptr;
    // The setting listeners call back into this object: they must not outlive it, also when
    // cleanup never ran.
    for (AppHttpClass& appClass : mAppClasses)
        appClass.settingConnection.disconnect();
    mSslNoVerifyConnection.disconnect();
}

void ZyAppCoreHttp::init()
{
    ZyCoreHttpUtil::setPropertyMethods(
        [](const std::string& name) { return gSavedSettings.getBOOL(name); },
        [](const std::string& name, bool value, const std::string& comment) {
            gSavedSettings.declareBOOL(name, value, comment, ZyControlVariable::PERSIST_NON_DEFAULT);
        });

    ZyCore::ZyHttp::initialize();
    ZyCore::HttpStatus status = ZyCore::HttpRequest::createService();
    if (!status)
        ZY_ERRS("Init") << "Failed to initialize HTTP services.  Reason:  " << status.toString() << ZY_ENDL;

    const std::string caFile = gDirUtilp->getCAFile();
    if (ZyFile::isfile(caFile))
    {
        ZY_DEBUGS("Init") << "Setting CA File to " << caFile << ZY_ENDL;
        status = ZyCore::HttpRequest::setStaticPolicyOption(ZyCore::HttpRequest::OPT_CA_BUNDLE_FILE,
                                                            ZyCore::HttpRequest::GLOBAL_POLICY_CLASS, caFile,
                                                            nullptr);
        if (!status)
            ZY_ERRS("Init") << "Failed to set CA File for HTTP services.  Reason:  " << status.toString()
                            << ZY_ENDL;
    }
    else
    {
        ZyError::ZyUserWarningMsg::showMissingFiles();
        ZY_ERRS("Init") << "Missing CA File; should be at " << caFile << ZY_ENDL;
    }

    status = ZyCore::HttpRequest::setStaticPolicyOption(ZyCore::HttpRequest::OPT_APP_PROXY,
                                                        ZyCore::HttpRequest::GLOBAL_POLICY_CLASS, 1L, nullptr);
    if (!status)
        ZY_WARNS("Init") << "Failed to set HTTP proxy for HTTP services.  Reason:  " << status.toString() << ZY_ENDL;

    status = ZyCore::HttpRequest::setStaticPolicyOption(ZyCore::HttpRequest::OPT_CERT_VERIFY_CALLBACK,
                                                        ZyCore::HttpRequest::GLOBAL_POLICY_CLASS,
                                                        ZyCore::policyCallback_t(&ZyAppCoreHttp::sslVerify),
                                                        nullptr);
    if (!status)
        ZY_WARNS("Init") << "Failed to set SSL Verification.  Reason:  " << status.toString() << ZY_ENDL;

    if (gSavedSettings.controlExists(kNoVerifySSLCert))
    {
        ZyControlVariablePtr control = gSavedSettings.getControl(kNoVerifySSLCert);
        if (control)
        {
            mSslNoVerifyConnection = control->getCommitSignal()->connect(
                [](ZyControlVariable*, const ZySD&, const ZySD&) { ssl_verification_changed(); });
            ZyCore::HttpOptions::setDefaultSSLVerifyPeer(!gSavedSettings.getBOOL(kNoVerifySSLCert));
        }
        else
        {
            ZY_WARNS("Init") << "Unable to set signal on global setting '" << kNoVerifySSLCert << "'" << ZY_ENDL;
        }
    }
    else
    {
        ZyCore::HttpOptions::setDefaultSSLVerifyPeer(true);
    }

    if (gSavedSettings.controlExists("QAModeHttpTrace"))
    {
        const long trace = gSavedSettings.getU32("QAModeHttpTrace");
        (void)ZyCore::HttpRequest::setStaticPolicyOption(ZyCore::HttpRequest::OPT_TRACE_LEVEL,
                                                         ZyCore::HttpRequest::GLOBAL_POLICY_CLASS, trace, nullptr);
    }

    mAppClasses[APP_HTTP_OTHER].policyId = ZyCore::HttpRequest::DEFAULT_POLICY_CLASS;
    for (int appClass = APP_HTTP_OTHER + 1; appClass < APP_HTTP_COUNT; ++appClass)
    {
        ZyCore::policy_t policy = ZyCore::HttpRequest::createPolicyClass();
        // Both the 0 of a late call and the limit's invalid id leave the class on the default.
        if (policy == 0 || policy == ZyCore::HttpRequest::INVALID_POLICY_CLASS)
        {
            ZY_WARNS("Init") << "Failed to create HTTP policy class for " << init_data[appClass].mUsage
                             << ".  Using default policy." << ZY_ENDL;
            policy = mAppClasses[APP_HTTP_OTHER].policyId;
        }
        mAppClasses[appClass].policyId = policy;
    }

    if (gSavedSettings.controlExists("HttpPipelining"))
    {
        mPipeliningAllowed = gSavedSettings.getBOOL("HttpPipelining");
        ZY_INFOS("Init") << "HTTP Pipelining " << (mPipeliningAllowed ? "enabled" : "disabled") << "!" << ZY_ENDL;
    }

    mRequest = new ZyCore::HttpRequest;
    refreshSettings(true);

    status = ZyCore::HttpRequest::startThread();
    if (!status)
        ZY_ERRS("Init") << "Failed to start HTTP servicing thread.  Reason:  " << status.toString() << ZY_ENDL;

    for (int appClass = 0; appClass < APP_HTTP_COUNT; ++appClass)
    {
        const std::string& key = init_data[appClass].mKey;
        if (key.empty() || !gSavedSettings.controlExists(key))
            continue;
        ZyControlVariablePtr control = gSavedSettings.getControl(key);
        if (control)
            mAppClasses[appClass].settingConnection = control->getCommitSignal()->connect(
                [this](ZyControlVariable*, const ZySD&, const ZySD&) { refreshSettings(false); });
        else
            ZY_WARNS("Init") << "Unable to set signal on global setting '" << key << "'" << ZY_ENDL;
    }
}

void ZyAppCoreHttp::refreshSettings(bool initial)
{
    for (int index = 0; index < APP_HTTP_COUNT; ++index)
    {
        const InitData& row = init_data[index];
        AppHttpClass& current = mAppClasses[index];

        if (initial)
        {
            if (row.mRate)
            {
                const ZyCore::HttpStatus status = ZyCore::HttpRequest::setStaticPolicyOption(
                    ZyCore::HttpRequest::OPT_REQUESTS_PER_SECOND, current.policyId, long(row.mRate), nullptr);
                if (!status)
                    ZY_WARNS("Init") << "Unable to set " << row.mUsage << " throttle rate.  Reason:  "
                                     << status.toString() << ZY_ENDL;
            }

            const bool desired = mPipeliningAllowed && row.mPipelined;
            if (desired != current.pipelined)
            {
                const long depth = desired ? long(PIPELINING_DEPTH) : 0L;
                const ZyCore::HttpOpHandle handle = mRequest->setPolicyOption(
                    ZyCore::HttpRequest::OPT_PIPELINE_DEPTH, current.policyId, depth, ZyCore::HttpHandler::ptr_t());
                if (handle == ZyCore::ZY_CORE_HTTP_HANDLE_INVALID)
                {
                    ZY_WARNS("Init") << "Unable to set " << row.mUsage << " pipelining.  Reason:  "
                                     << mRequest->getStatus().toString() << ZY_ENDL;
                }
                else
                {
                    ZY_DEBUGS("Init") << "Changed " << row.mUsage << " pipelining.  New value:  " << depth << ZY_ENDL;
                    current.pipelined = desired;
                }
            }
        }

        std::uint32_t setting = row.mDefault;
        if (!row.mKey.empty() && gSavedSettings.controlExists(row.mKey))
        {
            const std::uint32_t value = gSavedSettings.getU32(row.mKey);
            if (value)
                setting = std::min(std::max(value, row.mMin), row.mMax);
        }

        if (!initial && setting == current.connectionLimit)
            continue;

        ZyCore::HttpOpHandle handle = mRequest->setPolicyOption(
            ZyCore::HttpRequest::OPT_CONNECTIONS, current.policyId,
            long(current.pipelined ? setting << 1 : setting), ZyCore::HttpHandler::ptr_t());
        if (handle == ZyCore::ZY_CORE_HTTP_HANDLE_INVALID)
        {
            ZY_WARNS("Init") << "Unable to set " << row.mUsage << " concurrency.  Reason:  "
                             << mRequest->getStatus().toString() << ZY_ENDL;
            continue;
        }
        handle = mRequest->setPolicyOption(ZyCore::HttpRequest::OPT_CONNECTIONS_PER_HOST, current.policyId,
                                           long(setting), ZyCore::HttpHandler::ptr_t());
        if (handle == ZyCore::ZY_CORE_HTTP_HANDLE_INVALID)
        {
            ZY_WARNS("Init") << "Unable to set " << row.mUsage << " per-host concurrency.  Reason:  "
                             << mRequest->getStatus().toString() << ZY_ENDL;
            continue;
        }

        ZY_DEBUGS("Init") << "Changed " << row.mUsage << " concurrency.  New value:  " << setting << ZY_ENDL;
        current.connectionLimit = setting;
        if (initial && setting != row.mDefault)
            ZY_INFOS("Init") << "Application settings overriding default " << row.mUsage
                             << " concurrency.  New value:  " << setting << ZY_ENDL;
    }
}

void ZyAppCoreHttp::requestStop()
{
    ZY_ASSERT(mRequest);
    mStopOpHandle = mRequest->requestStopThread(ZyCore::HttpHandler::ptr_t(this, NoOpDeletor()));
    if (mStopOpHandle != ZyCore::ZY_CORE_HTTP_HANDLE_INVALID)
        mStopRequestTime = ZyTimer::getTotalSeconds();
}

void ZyAppCoreHttp::cleanup()
{
    if (ZyCore::HTTPStats::instanceExists())
        ZyCore::HTTPStats::getInstance()->dumpStats();

    if (mStopOpHandle == ZyCore::ZY_CORE_HTTP_HANDLE_INVALID && mRequest)
        requestStop();

    if (mStopOpHandle != ZyCore::ZY_CORE_HTTP_HANDLE_INVALID)
    {
        while (!mThreadStopped)
        {
            if (ZyTimer::getTotalSeconds() < mStopRequestTime + 10.0)
            {
                (void)mRequest->update(200000);
                ms_sleep(50);
            }
            else
            {
                ZY_WARNS("Cleanup") << "Attempting to cleanup HTTP services with thread shutdown incomplete"
                                    << ZY_ENDL;
                break;
            }
        }
    }
    if (mStopOpHandle == ZyCore::ZY_CORE_HTTP_HANDLE_INVALID)
        ZY_WARNS("Cleanup") << "Attempting to cleanup HTTP services without thread shutdown" << ZY_ENDL;

    for (AppHttpClass& appClass : mAppClasses)
        appClass.settingConnection.disconnect();
    mSslNoVerifyConnection.disconnect();

    delete mRequest;
    mRequest = nullptr;

    const ZyCore::HttpStatus status = ZyCore::HttpRequest::destroyService();
    if (!status)
        ZY_WARNS("Cleanup") << "Failed to shutdown HTTP services, continuing.  Reason:  " << status.toString()
                            << ZY_ENDL;
}

void ZyAppCoreHttp::onCompleted(ZyCore::HttpOpHandle, ZyCore::HttpResponse*)
{
    mThreadStopped = true;
}

ZyCore::HttpStatus ZyAppCoreHttp::sslVerify(const std::string& url, const ZyCore::HttpHandler::ptr_t&,
                                            void* appdata)
{
    if (gDisconnected)
        return ZyCore::HttpStatus(ZyCore::HttpStatus::STATUS_TYPE_CURL_EASY, 28);

    ZyCore::HttpStatus result;
    try
    {
        if (!gSecAPIHandler)
            throw ZyException("no security API handler to check certificates with");
        ZyPointer<ZyCertificateStore> store = gSecAPIHandler->getCertificateStore("");
        ZyPointer<ZyCertificateChain> chain =
            gSecAPIHandler->getCertificateChain(static_cast<x509_store_ctx_st*>(appdata));
        if (!store)
            throw ZyException("no certificate store to check certificates with");
        ZySD params = ZySD::emptyMap();
        params["hostname"] = ZyURI(url).hostName();
        store->validate(VALIDATION_POLICY_TIME | VALIDATION_POLICY_TRUSTED | VALIDATION_POLICY_SSL_KU |
                            VALIDATION_POLICY_CA_KU | VALIDATION_POLICY_CA_BASIC_CONSTRAINTS,
                        chain, params);
    }
    catch (const ZyCertValidationTrustException& e)
    {
        result = ZyCore::HttpStatus(ZyCore::HttpStatus::STATUS_TYPE_CURL_EASY, 60);
        result.setMessage(e.what());
        result.setErrorData(e.getCertData());
    }
    catch (const ZyCertException& e)
    {
        result = ZyCore::HttpStatus(ZyCore::HttpStatus::STATUS_TYPE_CURL_EASY, 51);
        result.setMessage(e.what());
        result.setErrorData(e.getCertData());
    }
    catch (...)
    {
        ZY_LOG_UNHANDLED_EXCEPTION("('" + ZyCoreHttpUtil::urlForLog(url) + "')");
        result = ZyCore::HttpStatus(ZyCore::HttpStatus::STATUS_TYPE_CURL_EASY, 35);
    }
    return result;
}
