// Levelled, tagged logging: each statement owns a call site that caches whether it is enabled.
//
//   ZY_INFOS("Tag1", "Tag2") << "loaded " << count << " items" << ZY_ENDL;
//   ZY_WARNS_ONCE() << "deprecated call" << ZY_ENDL;
//   ZY_VLOGS(level, "Tag") << text << ZY_ENDL;
//   ZY_ERRS() << "cannot go on" << ZY_ENDL;   // ends the process
//
// A class that declares ZY_LOG_CLASS(Name) in its body makes its statements (and those of its
// nested classes) configurable as "Name::function".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

namespace ZyError
{
enum ELevel
{
    LEVEL_DEBUG = 0,
    LEVEL_INFO = 1,
    LEVEL_WARN = 2,
    LEVEL_ERROR = 3,
    LEVEL_NONE = 4,
};

/// The logging class of statements outside any class that declared one.
struct NoClassInfo
{
};

class CallSite
{
public:
    CallSite(ELevel level, const char* file, int line, const std::type_info& classInfo,
             const char* function, bool printOnce, const char* const* tags, std::size_t tagCount);
    ~CallSite();
    CallSite(const CallSite&) = delete;
    CallSite& operator=(const CallSite&) = delete;

    /// Cached answer, or the full decision on first use and after each invalidation. Inline:
    /// a disabled statement must cost no more than reading these two flags.
    bool shouldLog()
    {
        return mCached.load(std::memory_order_acquire) ? mEnabled.load(std::memory_order_relaxed)
                                                       : decide();
    }

    const ELevel mLevel;
    const char* const mFile;
    const int mLine;
    const std::type_info& mClassInfo;
    const char* const mFunction;
    const char** mTags;
    std::size_t mTagCount;
    const bool mPrintOnce;
    const char* mLevelString;
    std::string mLocationString;
    std::string mFunctionString;
    std::string mTagString;
    // Written under the log mutex; read without a lock by any thread (enabled is stored before
    // cached is published).
    std::atomic<bool> mCached;
    std::atomic<bool> mEnabled;

private:
    bool decide();
};

class Log
{
public:
    /// Computes and caches whether the site's statements are written; false without caching
    /// when another thread holds the log mutex.
    static bool shouldLog(CallSite& site);
    static void flush(const std::ostringstream& out, const CallSite& site);
    static std::string demangle(const char* mangled);
};

std::string abbreviateFile(const std::string& filePath);
std::string removePrefix(std::string text, const std::string& prefix);
ELevel decodeLevel(std::string name);
const char* levelWord(int level);

void setDefaultLevel(ELevel level);
ELevel getDefaultLevel();
void setAlwaysFlush(bool flush);
bool getAlwaysFlush();
void setEnabledLogTypesMask(std::uint32_t mask);
std::uint32_t getEnabledLogTypesMask();

typedef std::string (*TimeFunction)();
void setTimeFunction(TimeFunction function);
typedef std::function<void(const std::string&)> FatalFunction;
void setFatalFunction(const FatalFunction& function);

/// The level maps of the current configuration (function, class, file and tag levels).
void setFunctionLevel(const std::string& function, ELevel level);
void setClassLevel(const std::string& className, ELevel level);
void setFileLevel(const std::string& file, ELevel level);
void setTagLevel(const std::string& tag, ELevel level);
/// Empties the four level maps and the once-only counts; cached decisions are dropped.
void clearLevelMaps();
/// Replaces the configuration with a fresh one (defaults, no recorders, no fatal function).
void resetConfiguration();
/// Drops every cached enable decision; each site decides again at its next execution.
void invalidateCallSites();

std::string utcTime();

/// The end of an enabled ERROR statement: the process stops with a non-zero status.
[[noreturn]] void crashAndLoop();

/// A destination of log lines.
class Recorder
{
public:
    Recorder();
    virtual ~Recorder();
    virtual void recordMessage(ELevel level, const std::string& message) = 0;
    virtual bool enabled() { return true; }

    void showTags(bool show) { mWantsTags = show; }
    void showLocation(bool show) { mWantsLocation = show; }
    void showMultiline(bool show) { mWantsMultiline = show; }

    bool wantsTime() const { return mWantsTime; }
    bool wantsTags() const { return mWantsTags; }
    bool wantsLevel() const { return mWantsLevel; }
    bool wantsLocation() const { return mWantsLocation; }
    bool wantsFunctionName() const { return mWantsFunctionName; }
    bool wantsMultiline() const { return mWantsMultiline; }

protected:
    bool mWantsTime = true;
    bool mWantsTags = true;
    bool mWantsLevel = true;
    bool mWantsLocation = true;
    bool mWantsFunctionName = true;
    bool mWantsMultiline = true;
};
typedef std::shared_ptr<Recorder> RecorderPtr;

template <typename CALLABLE> class GenericRecorder : public Recorder
{
public:
    explicit GenericRecorder(const CALLABLE& callable) : mCallable(callable) {}
    void recordMessage(ELevel level, const std::string& message) override { mCallable(level, message); }

private:
    CALLABLE mCallable;
};

void addRecorder(RecorderPtr recorder);
void removeRecorder(RecorderPtr recorder);
template <typename CALLABLE> RecorderPtr addGenericRecorder(const CALLABLE& callable)
{
    RecorderPtr recorder = std::make_shared<GenericRecorder<CALLABLE>>(callable);
    addRecorder(recorder);
    return recorder;
}
void logToFile(const std::string& fileName);
std::string logFileName();
void logToStderr();
} // namespace ZyError

/// A collector of text lines (the console's line buffer, the log's fixed-buffer recorder).
class ZyLineBuffer
{
public:
    virtual ~ZyLineBuffer();
    virtual void clear() = 0;
    virtual void addLine(const std::string& utf8line) = 0;
};

namespace ZyError
{
void logToFixedBuffer(ZyLineBuffer* buffer);
}

/// Logs, with the tag "Cleanup", that the named class's cleanupClass() is about to be called from
/// the given place; a level above ERROR logs at ERROR.
void log_subsystem_cleanup(ZyError::ELevel level, const char* file, int line, const char* function,
                           const char* className);

// Statements outside a class that declared ZY_LOG_CLASS have no logging class.
typedef ZyError::NoClassInfo _ZY_CLASS_TO_LOG;

#define ZY_LOG_CLASS(name) typedef name _ZY_CLASS_TO_LOG

#define zy_log_site_(site_, level_, once_, ...)                                                      \
    static const char* const site_##tags_[] = {nullptr __VA_OPT__(, ) __VA_ARGS__};                 \
    static ZyError::CallSite site_(level_, __FILE__, __LINE__, typeid(_ZY_CLASS_TO_LOG), __func__,   \
                                   once_, site_##tags_ + 1,                                          \
                                   sizeof(site_##tags_) / sizeof(site_##tags_[0]) - 1)

#define zy_log_statement_(level_, once_, ...)                                                        \
    do                                                                                               \
    {                                                                                                \
        zy_log_site_(_zy_site, level_, once_ __VA_OPT__(, ) __VA_ARGS__);                            \
        ZyError::CallSite& _zy_active_site = _zy_site;                                               \
        if (_zy_active_site.shouldLog())                                                             \
        {                                                                                            \
            std::ostringstream _zy_out;                                                              \
            _zy_out

/// Ends every log statement.
#define ZY_ENDL                                                                                      \
    "";                                                                                              \
    ZyError::Log::flush(_zy_out, _zy_active_site);                                                   \
    if (_zy_active_site.mLevel == ZyError::LEVEL_ERROR)                                              \
        ZyError::crashAndLoop();                                                                     \
    }                                                                                                \
    }                                                                                                \
    while (0)

#define ZY_DEBUGS(...) zy_log_statement_(ZyError::LEVEL_DEBUG, false __VA_OPT__(, ) __VA_ARGS__)
#define ZY_INFOS(...) zy_log_statement_(ZyError::LEVEL_INFO, false __VA_OPT__(, ) __VA_ARGS__)
#define ZY_WARNS(...) zy_log_statement_(ZyError::LEVEL_WARN, false __VA_OPT__(, ) __VA_ARGS__)
#define ZY_ERRS(...) zy_log_statement_(ZyError::LEVEL_ERROR, false __VA_OPT__(, ) __VA_ARGS__)
#define ZY_DEBUGS_ONCE(...) zy_log_statement_(ZyError::LEVEL_DEBUG, true __VA_OPT__(, ) __VA_ARGS__)
#define ZY_INFOS_ONCE(...) zy_log_statement_(ZyError::LEVEL_INFO, true __VA_OPT__(, ) __VA_ARGS__)
#define ZY_WARNS_ONCE(...) zy_log_statement_(ZyError::LEVEL_WARN, true __VA_OPT__(, ) __VA_ARGS__)

/// A statement whose level is a run-time value; it owns one site per level, made together.
#define ZY_VLOGS(level, ...)                                                                         \
    do                                                                                               \
    {                                                                                                \
        static const char* const _zy_vtags[] = {nullptr __VA_OPT__(, ) __VA_ARGS__};                 \
        static ZyError::CallSite _zy_vsites[] = {                                                    \
            zy_vlog_site_(ZyError::LEVEL_DEBUG), zy_vlog_site_(ZyError::LEVEL_INFO),                 \
            zy_vlog_site_(ZyError::LEVEL_WARN), zy_vlog_site_(ZyError::LEVEL_ERROR)};                \
        const int _zy_level = (level);                                                               \
        ZyError::CallSite& _zy_active_site =                                                         \
            _zy_vsites[_zy_level <= ZyError::LEVEL_DEBUG   ? 0                                       \
                       : _zy_level >= ZyError::LEVEL_ERROR ? 3                                       \
                                                           : _zy_level];                             \
        if (_zy_active_site.shouldLog())                                                             \
        {                                                                                            \
            std::ostringstream _zy_out;                                                              \
            _zy_out

#define zy_vlog_site_(level_)                                                                        \
    {                                                                                                \
        level_, __FILE__, __LINE__, typeid(_ZY_CLASS_TO_LOG), __func__, false, _zy_vtags + 1,        \
            sizeof(_zy_vtags) / sizeof(_zy_vtags[0]) - 1                                             \
    }

/// An ERROR statement reading "ASSERT (<expression>)" when the expression is false.
#define ZY_ASSERT(expr)                                                                              \
    do                                                                                               \
    {                                                                                                \
        if (!(expr))                                                                                 \
        {                                                                                            \
            ZY_ERRS() << "ASSERT (" #expr ")" << ZY_ENDL;                                           \
        }                                                                                            \
    } while (0)
