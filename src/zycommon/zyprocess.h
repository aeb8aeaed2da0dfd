// Child programs: launched with optional pipes to their standard files, serviced once per frame
// from the "mainloop" pump without blocking, and followed to their end, which is posted on a pump.
//
//   ZyProcess::Params params;
//   params.executable = "/bin/cat";
//   params.files.add(ZyProcess::FileParam("pipe"));
//   ZyProcessPtr child = ZyProcess::create(params);
#pragma once

#include "zyerror.h"
#include "zyevents.h"
#include "zyexception.h"
#include "zyinitparam.h"
#include "zysdparam.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

typedef struct apr_pool_t apr_pool_t;
typedef struct apr_file_t apr_file_t;

class ZyProcess;
typedef std::shared_ptr<ZyProcess> ZyProcessPtr;

/// A launch that failed.
class ZyProcessError : public ZyException
{
public:
    explicit ZyProcessError(const std::string& what) : ZyException(what) {}
};

class ZyProcess
{
    ZY_LOG_CLASS(ZyProcess);

public:
    enum FILESLOT
    {
        STDIN = 0,
        STDOUT = 1,
        STDERR = 2,
        NSLOTS = 3
    };
    /// "stdin", "stdout", "stderr", else "file slot n".
    static std::string whichfile(int index);

    /// One standard slot: an empty type inherits the parent's file, "pipe" makes a pipe.
    struct FileParam : ZyInitParam::Block<FileParam>
    {
        Optional<std::string> type{"type"};
        Optional<std::string> name{"name"};

        FileParam(const std::string& tp = "", const std::string& nm = "");
    };

    struct Params : ZyInitParam::Block<Params>
    {
        Mandatory<std::string> executable{"executable"};
        Multiple<std::string> args{"args"};
        Optional<std::string> cwd{"cwd"};
        Optional<bool> autokill{"autokill", true};
        Optional<bool> attached{"attached", true};
        Multiple<FileParam> files{"files"};
        Optional<std::string> postend{"postend"};
        Optional<std::string> desc{"desc"};
    };
    typedef ZySDParamAdapter<Params> ParamsAdapter;

    enum state : std::int32_t
    {
        UNSTARTED = 0,
        RUNNING = 1,
        EXITED = 2,
        KILLED = 3
    };
    struct Status
    {
        state mState = UNSTARTED;
        std::int32_t mData = 0;
    };

    class NoPipe : public ZyException
    {
    public:
        explicit NoPipe(const std::string& what) : ZyException(what) {}
    };

    class BasePipe
    {
    public:
        virtual ~BasePipe() = default;
        typedef std::size_t size_type;
        static const size_type npos;
        virtual size_type size() const = 0;
    };

    class WritePipe : public BasePipe
    {
    public:
        static std::string typeName() { return "WritePipe"; }
        virtual std::ostream& get_ostream() = 0;
    };

    class ReadPipe : public BasePipe
    {
    public:
        static std::string typeName() { return "ReadPipe"; }
        virtual std::istream& get_istream() = 0;
        virtual std::string getline() = 0;
        virtual std::string read(size_type len) = 0;
        virtual std::string peek(size_type offset = 0, size_type len = npos) const = 0;
        virtual size_type find(const std::string& seek, size_type offset = 0) const = 0;
        virtual size_type find(char seek, size_type offset = 0) const = 0;
        virtual ZyEventPump& getPump() = 0;
        virtual void setLimit(size_type limit) = 0;
        virtual size_type getLimit() const = 0;
        /// The most unread bytes kept; past it the child is stopped and the pipe ends.
        virtual void setMaxBuffer(size_type bytes) = 0;
        virtual size_type getMaxBuffer() const = 0;
    };

    /// Default bound on a read pipe's unread bytes.
    static const std::size_t DEFAULT_MAX_BUFFER = 64u * 1024u * 1024u;

    /// The running child, or null when the launch failed (logged, and posted on "postend").
    static ZyProcessPtr create(const Params& params);

    virtual ~ZyProcess();
    ZyProcess(const ZyProcess&) = delete;
    ZyProcess& operator=(const ZyProcess&) = delete;

    bool isRunning() const { return mStatus.mState == RUNNING; }
    static bool isRunning(const ZyProcessPtr& process) { return process && process->isRunning(); }

    /// Sends SIGTERM; true only when the child is not running afterwards.
    bool kill(const std::string& who = "");
    static bool kill(const ZyProcessPtr& process, const std::string& who = "")
    {
        return !process || process->kill(who);
    }

    std::uint32_t getProcessID() const { return mProcessID; }
    const std::string& getDescription() const { return mDesc; }
    Status getStatus() const { return mStatus; }
    std::string getStatusString() const { return getStatusString(mDesc, mStatus); }
    static std::string getStatusString(const std::string& desc, const Status& status);

    WritePipe& getWritePipe(FILESLOT slot = STDIN);
    ReadPipe& getReadPipe(FILESLOT slot);

    static std::string basename(const std::string& path);
    /// One line up to a line feed (dropped), trailing carriage returns removed.
    static std::string getline(std::istream& in);

    /// Termination handling, as the child watcher reports it (public for the watcher's callback).
    void handle_status(int reason, int status);

    class ReadPipeImpl;
    class WritePipeImpl;

private:
    explicit ZyProcess(const Params& params);

    template <typename PIPETYPE> PIPETYPE* getPipePtr(std::string& error, FILESLOT slot);
    void unregisterChild();

    std::string mDesc;
    std::string mPostend;
    std::uint32_t mProcessID = 0;
    apr_file_t* mChildIn = nullptr;
    apr_file_t* mChildOut = nullptr;
    apr_file_t* mChildErr = nullptr;
    bool mAttached = true;
    bool mRegistered = false;
    Status mStatus;
    std::unique_ptr<BasePipe> mPipes[NSLOTS];
    apr_pool_t* mPool = nullptr;
    struct ProcRecord;
    std::unique_ptr<ProcRecord> mProc;
};

/// The launch description: "cd <dir>: " when a directory is given, then the quoted executable
/// and arguments.
std::ostream& operator<<(std::ostream& out, const ZyProcess::Params& params);

/// The process-wide poller of launched children, on "mainloop" while any is watched.
class ZyProcessListener
{
public:
    static ZyProcessListener& instance();
    void addPoll(const ZyProcess& process);
    void dropPoll(const ZyProcess& process);
    std::int32_t count() const { return mCount; }
    bool connected() const { return mConnection.connected(); }

private:
    bool tick(const ZySD&);

    ZyBoundListener mConnection;
    std::int32_t mCount = 0;
};
