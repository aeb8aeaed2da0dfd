// The log: call-site decisions, the configuration they depend on, and the recorders that
// receive composed lines.
#include "zyerror.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <vector>

#include <boost/fiber/recursive_mutex.hpp>
#include <cxxabi.h>
#include <unistd.h>

namespace
{
using namespace ZyError;

struct SettingsConfig
{
    std::atomic<ELevel> mDefaultLevel{LEVEL_DEBUG};
    std::atomic<bool> mAlwaysFlush{true};
    std::atomic<std::uint32_t> mEnabledLogTypesMask{255};
    std::map<std::string, ELevel> mFunctionLevelMap;
    std::map<std::string, ELevel> mClassLevelMap;
    std::map<std::string, ELevel> mFileLevelMap;
    std::map<std::string, ELevel> mTagLevelMap;
    std::map<std::string, int> mUniqueLogMessages;
    FatalFunction mCrashFunction;
    TimeFunction mTimeFunction = nullptr;
    std::vector<RecorderPtr> mRecorders;
    boost::fibers::recursive_mutex mRecorderMutex;
};
typedef std::shared_ptr<SettingsConfig> SettingsConfigPtr;

struct Globals
{
    std::vector<CallSite*> mCallSites;
    std::atomic<SettingsConfigPtr> mConfig{std::make_shared<SettingsConfig>()};

    SettingsConfigPtr config() { return mConfig.load(); }

    void invalidateCallSites()
    {
        for (CallSite* site : mCallSites)
            site->mCached.store(false, std::memory_order_release);
        mCallSites.clear();
    }
};

// Both live until exit and are never destroyed, so statements in static destructors still work.
Globals& globals()
{
    static Globals* g = new Globals;
    return *g;
}

std::recursive_mutex& logMutex()
{
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

// Takes the log mutex only when it is free: the log never makes a thread wait.
class LogLock
{
public:
    LogLock() : mLocked(logMutex().try_lock()) {}
    ~LogLock()
    {
        if (mLocked)
            logMutex().unlock();
    }
    bool ok() const { return mLocked; }

private:
    bool mLocked;
};

const char* const kLevelWords[] = {"DEBUG", "INFO", "WARNING", "ERROR"};

class RecordToFile : public Recorder
{
public:
    explicit RecordToFile(const std::string& fileName) : mName(fileName)
    {
        // Appending: a log that is already there is extended, never truncated.
        mFile.open(fileName, std::ios_base::out | std::ios_base::app);
        if (!mFile.is_open())
        {
            ZY_INFOS() << "Error setting log file to " << fileName << ZY_ENDL;
        }
    }
    ~RecordToFile() override { mFile.close(); }
    bool okay() const { return mFile.is_open(); }
    const std::string& name() const { return mName; }
    void recordMessage(ELevel, const std::string& message) override
    {
        if (globals().config()->mAlwaysFlush)
            mFile << message << std::endl;
        else
            mFile << message << '\n';
    }

private:
    std::string mName;
    std::ofstream mFile;
};

class RecordToStderr : public Recorder
{
public:
    explicit RecordToStderr(bool useColor) : mUseANSI(useColor) { mWantsMultiline = true; }
    bool enabled() override { return globals().config()->mEnabledLogTypesMask & 0x04; }
    void recordMessage(ELevel level, const std::string& message) override
    {
        if (mUseANSI)
        {
            static const Colors colors = makeColors();
            const std::string& color = level >= LEVEL_ERROR  ? colors.error
                                       : level == LEVEL_WARN ? colors.warn
                                                             : colors.debug;
            fprintf(stderr, "%s%s\n%s", color.c_str(), message.c_str(), colors.reset.c_str());
        }
        else
        {
            fprintf(stderr, "%s\n", message.c_str());
        }
    }

private:
    struct Colors
    {
        std::string error, warn, debug, reset;
    };
    static std::string sequence(const char* variable, const char* fallback)
    {
        const char* code = std::getenv(variable);
        return std::string("\033[38;5;") + (code ? code : fallback) + "m";
    }
    static Colors makeColors()
    {
        return Colors{sequence("ZY_ANSI_ERROR_COLOR_CODE", "160"),
                      sequence("ZY_ANSI_WARN_COLOR_CODE", "33"),
                      sequence("ZY_ANSI_DEBUG_COLOR_CODE", "177"), "\033[0m"};
    }
    bool mUseANSI;
};

class RecordToFixedBuffer : public Recorder
{
public:
    explicit RecordToFixedBuffer(ZyLineBuffer* buffer) : mBuffer(buffer)
    {
        mWantsTags = false;
        mWantsLocation = false;
    }
    bool enabled() override { return globals().config()->mEnabledLogTypesMask & 0x08; }
    void recordMessage(ELevel, const std::string& message) override { mBuffer->addLine(message); }

private:
    ZyLineBuffer* mBuffer;
};

std::string escapeMultiline(const std::string& message)
{
    std::string out;
    out.reserve(message.size() + 8);
    for (char c : message)
    {
        switch (c)
        {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

template <typename RECORDER> void removeFirstOf(SettingsConfig& config)
{
    for (auto it = config.mRecorders.begin(); it != config.mRecorders.end(); ++it)
    {
        if (dynamic_cast<RECORDER*>(it->get()))
        {
            config.mRecorders.erase(it);
            return;
        }
    }
}
} // namespace

namespace ZyError
{
CallSite::CallSite(ELevel level, const char* file, int line, const std::type_info& classInfo,
                   const char* function, bool printOnce, const char* const* tags, std::size_t tagCount)
    : mLevel(level), mFile(file), mLine(line), mClassInfo(classInfo), mFunction(function),
      mTags(new const char*[tagCount ? tagCount : 1]), mTagCount(tagCount), mPrintOnce(printOnce),
      mLevelString(levelWord(level)), mCached(false), mEnabled(false)
{
    char location[1024];
    snprintf(location, sizeof(location), "%s(%d)", abbreviateFile(file).c_str(), line);
    mLocationString = location;
    if (classInfo != typeid(NoClassInfo))
    {
        mFunctionString = Log::demangle(classInfo.name());
        mFunctionString.append("::");
    }
    mFunctionString.append(function);

    mTagString.push_back('#');
    for (std::size_t i = 0; i < tagCount; ++i)
    {
        mTags[i] = tags[i];
        if (std::string(tags[i]).find(' ') != std::string::npos)
        {
            ZY_ERRS() << "Space is not allowed in a log tag at " << mLocationString << ZY_ENDL;
        }
        mTagString += tags[i];
        mTagString += '#';
    }
}

CallSite::~CallSite()
{
    // A site that dies before the process does (one made by a test, or a static destroyed at
    // exit) must leave the list of cached sites, or the next invalidation writes to it.
    if (mCached.load(std::memory_order_acquire))
    {
        std::lock_guard<std::recursive_mutex> lock(logMutex());
        std::vector<CallSite*>& sites = globals().mCallSites;
        auto it = std::find(sites.rbegin(), sites.rend(), this);
        if (it != sites.rend())
            sites.erase(std::next(it).base());
    }
    delete[] mTags;
}

bool CallSite::decide()
{
    return Log::shouldLog(*this);
}

const char* levelWord(int level)
{
    return level >= 0 && level <= 3 ? kLevelWords[level] : "XXX";
}

std::string Log::demangle(const char* mangled)
{
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status != 0 || !name)
        return mangled;
    std::string result(name);
    free(name);
    return result;
}

std::string removePrefix(std::string text, const std::string& prefix)
{
    const std::size_t at = text.find(prefix);
    if (at == std::string::npos)
        return text;
    return text.substr(at + prefix.size());
}

std::string abbreviateFile(const std::string& filePath)
{
    return removePrefix(removePrefix(filePath, "norra/"), "zirudiz/../");
}

bool Log::shouldLog(CallSite& site)
{
    LogLock lock;
    if (!lock.ok())
        return false;
    SettingsConfigPtr config = globals().config();

    const std::string className = Log::demangle(site.mClassInfo.name());
    std::string functionKey = site.mFunction;
    if (site.mClassInfo != typeid(NoClassInfo))
        functionKey = className + "::" + functionKey;

    ELevel level = config->mDefaultLevel;
    if (auto f = config->mFunctionLevelMap.find(functionKey); f != config->mFunctionLevelMap.end())
        level = f->second;
    else if (auto c = config->mClassLevelMap.find(className); c != config->mClassLevelMap.end())
        level = c->second;
    else if (auto fl = config->mFileLevelMap.find(abbreviateFile(site.mFile));
             fl != config->mFileLevelMap.end())
        level = fl->second;
    else
    {
        bool found = false;
        ELevel lowest = LEVEL_NONE;
        for (std::size_t i = 0; i < site.mTagCount; ++i)
        {
            auto t = config->mTagLevelMap.find(site.mTags[i]);
            if (t != config->mTagLevelMap.end())
            {
                found = true;
                if (t->second < lowest)
                    lowest = t->second;
            }
        }
        if (found)
            level = lowest;
    }

    const bool enabled = site.mLevel >= level;
    if (!site.mCached.load(std::memory_order_relaxed))
        globals().mCallSites.push_back(&site);
    site.mEnabled.store(enabled, std::memory_order_relaxed);
    site.mCached.store(true, std::memory_order_release);
    return enabled;
}

void Log::flush(const std::ostringstream& out, const CallSite& site)
{
    LogLock lock;
    if (!lock.ok())
        return;
    SettingsConfigPtr config = globals().config();
    std::string message = out.str();

    if (site.mPrintOnce)
    {
        auto [it, inserted] = config->mUniqueLogMessages.try_emplace(message, 1);
        if (inserted)
        {
            message = "ONCE: " + message;
        }
        else
        {
            const int n = ++it->second;
            if (n == 10 || n == 50 || n % 100 == 0)
                message = "ONCE (" + std::to_string(n) + "th time seen): " + message;
            else
                return;
        }
    }

    {
        std::lock_guard<boost::fibers::recursive_mutex> recorders(config->mRecorderMutex);
        // A recorder may add or remove recorders (or log) while it records: walk a copy.
        const std::vector<RecorderPtr> list = config->mRecorders;
        std::string escaped;
        bool haveEscaped = false;
        for (const RecorderPtr& recorder : list)
        {
            if (!recorder->enabled())
                continue;
            std::string line;
            line.reserve(message.size() + 128);
            if (recorder->wantsTime() && config->mTimeFunction)
                line += config->mTimeFunction();
            line += ' ';
            if (recorder->wantsLevel())
                line += site.mLevelString;
            line += ' ';
            if (recorder->wantsTags())
                line += site.mTagString;
            line += ' ';
            if (recorder->wantsLocation() || site.mLevel == LEVEL_ERROR)
                line += site.mLocationString;
            line += ' ';
            if (recorder->wantsFunctionName())
                line += site.mFunctionString;
            line += " : ";
            if (recorder->wantsMultiline())
            {
                line += message;
            }
            else
            {
                if (!haveEscaped)
                {
                    escaped = escapeMultiline(message);
                    haveEscaped = true;
                }
                line += escaped;
            }
            recorder->recordMessage(site.mLevel, line);
        }
    }

    if (site.mLevel == LEVEL_ERROR && config->mCrashFunction)
        config->mCrashFunction(message);
}

ELevel decodeLevel(std::string name)
{
    static const std::map<std::string, ELevel> table = {
        {"ALL", LEVEL_DEBUG}, {"DEBUG", LEVEL_DEBUG}, {"INFO", LEVEL_INFO},
        {"WARN", LEVEL_WARN}, {"ERROR", LEVEL_ERROR}, {"NONE", LEVEL_NONE}};
    for (char& c : name)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    auto it = table.find(name);
    if (it != table.end())
        return it->second;
    ZY_WARNS() << "unrecognized logging level: '" << name << "'" << ZY_ENDL;
    return LEVEL_INFO;
}

void invalidateCallSites()
{
    // Sites are decided under the log mutex; a change made while another thread holds it
    // would race that decision, so wait here (configuration changes are rare).
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    globals().invalidateCallSites();
}

void setDefaultLevel(ELevel level)
{
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    globals().invalidateCallSites();
    globals().config()->mDefaultLevel = level;
}

ELevel getDefaultLevel()
{
    return globals().config()->mDefaultLevel;
}

void setAlwaysFlush(bool flush)
{
    globals().config()->mAlwaysFlush = flush;
}

bool getAlwaysFlush()
{
    return globals().config()->mAlwaysFlush;
}

void setEnabledLogTypesMask(std::uint32_t mask)
{
    globals().config()->mEnabledLogTypesMask = mask;
}

std::uint32_t getEnabledLogTypesMask()
{
    return globals().config()->mEnabledLogTypesMask;
}

void setTimeFunction(TimeFunction function)
{
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    globals().config()->mTimeFunction = function;
}

void setFatalFunction(const FatalFunction& function)
{
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    globals().config()->mCrashFunction = function;
}

static void setMapLevel(std::map<std::string, ELevel> SettingsConfig::*map, const std::string& key,
                        ELevel level)
{
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    globals().invalidateCallSites();
    (*globals().config().*map)[key] = level;
}

void setFunctionLevel(const std::string& function, ELevel level)
{
    setMapLevel(&SettingsConfig::mFunctionLevelMap, function, level);
}

void setClassLevel(const std::string& className, ELevel level)
{
    setMapLevel(&SettingsConfig::mClassLevelMap, className, level);
}

void setFileLevel(const std::string& file, ELevel level)
{
    setMapLevel(&SettingsConfig::mFileLevelMap, file, level);
}

void setTagLevel(const std::string& tag, ELevel level)
{
    setMapLevel(&SettingsConfig::mTagLevelMap, tag, level);
}

void clearLevelMaps()
{
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    globals().invalidateCallSites();
    SettingsConfigPtr config = globals().config();
    config->mFunctionLevelMap.clear();
    config->mClassLevelMap.clear();
    config->mFileLevelMap.clear();
    config->mTagLevelMap.clear();
    config->mUniqueLogMessages.clear();
}

void resetConfiguration()
{
    std::lock_guard<std::recursive_mutex> lock(logMutex());
    globals().invalidateCallSites();
    globals().mConfig.store(std::make_shared<SettingsConfig>());
}

std::string utcTime()
{
    time_t now = time(nullptr);
    struct tm utc;
    char buffer[64];
    if (!gmtime_r(&now, &utc) || strftime(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
        return "time error";
    return buffer;
}

void crashAndLoop()
{
    // abort() rather than a store to a bad address: the crash reporter still sees SIGABRT with
    // the failing statement's stack, and the exit status says the process failed.
    std::abort();
}

Recorder::Recorder() = default;
Recorder::~Recorder() = default;

void addRecorder(RecorderPtr recorder)
{
    if (!recorder)
        return;
    SettingsConfigPtr config = globals().config();
    std::lock_guard<boost::fibers::recursive_mutex> lock(config->mRecorderMutex);
    config->mRecorders.push_back(recorder);
}

void removeRecorder(RecorderPtr recorder)
{
    if (!recorder)
        return;
    SettingsConfigPtr config = globals().config();
    std::lock_guard<boost::fibers::recursive_mutex> lock(config->mRecorderMutex);
    std::erase(config->mRecorders, recorder);
}

void logToFile(const std::string& fileName)
{
    SettingsConfigPtr config = globals().config();
    {
        std::lock_guard<boost::fibers::recursive_mutex> lock(config->mRecorderMutex);
        removeFirstOf<RecordToFile>(*config);
    }
    if (fileName.empty())
        return;
    auto recorder = std::make_shared<RecordToFile>(fileName);
    if (!recorder->okay())
        return; // reported by the recorder, to the recorders still in the list
    if (!config->mAlwaysFlush)
        std::ios_base::sync_with_stdio(false);
    addRecorder(recorder);
}

std::string logFileName()
{
    SettingsConfigPtr config = globals().config();
    std::lock_guard<boost::fibers::recursive_mutex> lock(config->mRecorderMutex);
    for (const RecorderPtr& recorder : config->mRecorders)
        if (auto* file = dynamic_cast<RecordToFile*>(recorder.get()))
            return file->name();
    return {};
}

void logToStderr()
{
    SettingsConfigPtr config = globals().config();
    std::lock_guard<boost::fibers::recursive_mutex> lock(config->mRecorderMutex);
    for (const RecorderPtr& recorder : config->mRecorders)
        if (dynamic_cast<RecordToStderr*>(recorder.get()))
            return;
    const bool color = isatty(STDERR_FILENO) && !std::getenv("ZY_NO_ANSI_COLOR");
    config->mRecorders.push_back(std::make_shared<RecordToStderr>(color));
}

void logToFixedBuffer(ZyLineBuffer* buffer)
{
    SettingsConfigPtr config = globals().config();
    std::lock_guard<boost::fibers::recursive_mutex> lock(config->mRecorderMutex);
    removeFirstOf<RecordToFixedBuffer>(*config);
    if (buffer)
        config->mRecorders.push_back(std::make_shared<RecordToFixedBuffer>(buffer));
}
} // namespace ZyError

ZyLineBuffer::~ZyLineBuffer() = default;

void log_subsystem_cleanup(ZyError::ELevel level, const char* file, int line, const char* function,
                           const char* className)
{
    ZY_VLOGS(level, "Cleanup") << ZyError::abbreviateFile(file) << "(" << line << "): "
                               << "calling " << className << "::cleanupClass() in " << function
                               << ZY_ENDL;
}
