// The portable runtime for the whole process: its start and end, the root pool, owned and
// volatile (borrowed, recycled) pools, files opened through it, and the status warning.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

typedef struct apr_pool_t apr_pool_t;
typedef struct apr_file_t apr_file_t;
typedef int apr_status_t;
typedef int apr_seek_where_t;

class ZyVolatileAPRPool;

extern apr_pool_t* gAPRPoolp;

/// Starts APR; creates the root pool and the shared file pool once. May be called again.
void zy_init_apr();
/// Ends APR: destroys the root pool and the shared file pool.
void zy_cleanup_apr();
bool zy_apr_is_initialized();

/// Logs a failure status with the place that met it; false (and silence) for success.
bool _zy_apr_warn_status(apr_status_t status, const char* file, int line);
#define zy_apr_warn_status(status) _zy_apr_warn_status(status, __FILE__, __LINE__)

/// An owned APR pool.
class ZyAPRPool
{
public:
    ZyAPRPool(apr_pool_t* parent = nullptr, std::size_t size = 0, bool releasePoolFlag = true);
    virtual ~ZyAPRPool();
    ZyAPRPool(const ZyAPRPool&) = delete;
    ZyAPRPool& operator=(const ZyAPRPool&) = delete;

    virtual apr_pool_t* getAPRPool();
    apr_status_t getStatus() const { return mLastStatus; }

protected:
    void releaseAPRPool();
    void createAPRPool();

    apr_pool_t* mAPRPool = nullptr;
    apr_pool_t* mParentPool;
    std::size_t mMaxFreeSize;
    apr_status_t mLastStatus = 0;
    bool mReleaseOnDestroy;
};

/// A pool that many short users borrow in turn; emptied whenever its last user gives it back,
/// and made anew after more than 1,024 uses.
class ZyVolatileAPRPool : public ZyAPRPool
{
public:
    ZyVolatileAPRPool(bool is_local = true, apr_pool_t* parent = nullptr, std::size_t size = 0,
                      bool releasePoolFlag = true);
    ~ZyVolatileAPRPool() override;

    /// Counts a use, as getVolatileAPRPool does.
    apr_pool_t* getAPRPool() override;
    /// Acquires one use and returns the pool handle.
    apr_pool_t* getVolatileAPRPool();
    /// Gives one use back.
    void clearVolatileAPRPool();

    int getNumActiveRef() const { return mNumActiveRef; }
    int getTotalUses() const { return mTotalUses; }

private:
    std::int32_t mNumActiveRef = 0;
    std::int32_t mTotalUses = 0;
    std::unique_ptr<std::mutex> mLock;
};

/// A file opened through APR, with whole-call helpers that open, act and close in one call.
class ZyAPRFile
{
public:
    ZyAPRFile();
    ZyAPRFile(const std::string& filename, std::int32_t flags, ZyVolatileAPRPool* pool = nullptr);
    ~ZyAPRFile();
    ZyAPRFile(const ZyAPRFile&) = delete;
    ZyAPRFile& operator=(const ZyAPRFile&) = delete;

    /// The APR status (0 success); `sizep`, when given, receives the file's size.
    apr_status_t open(const std::string& filename, std::int32_t flags, ZyVolatileAPRPool* pool = nullptr,
                      std::int32_t* sizep = nullptr);
    /// Opens in the root pool; the flag must be true.
    apr_status_t open(const std::string& filename, std::int32_t flags, bool use_global_pool);
    apr_status_t close();

    /// Bytes read, 0 on any failure (the end of the file included).
    std::int32_t read(void* buf, std::int32_t nbytes);
    /// Bytes written, 0 on any failure.
    std::int32_t write(const void* buf, std::int32_t nbytes);
    /// The new position, -1 on failure; a negative offset seeks to the end.
    std::int32_t seek(apr_seek_where_t where, std::int32_t offset);

    bool atEnd() const;
    apr_file_t* getFileHandle() const { return mFile; }

    /// The handle, or null after a warned failure.
    static apr_file_t* open(const std::string& filename, apr_pool_t* pool, std::int32_t flags);
    static std::int32_t seek(apr_file_t* file, apr_seek_where_t where, std::int32_t offset);
    static std::int32_t readEx(const std::string& filename, void* buf, std::int32_t offset, std::int32_t nbytes,
                               ZyVolatileAPRPool* pool = nullptr);
    /// A negative offset appends.
    static std::int32_t writeEx(const std::string& filename, const void* buf, std::int32_t offset,
                                std::int32_t nbytes, ZyVolatileAPRPool* pool = nullptr);
    [[nodiscard]] static bool remove(const std::string& filename, ZyVolatileAPRPool* pool = nullptr);
    static bool isExist(const std::string& filename, ZyVolatileAPRPool* pool = nullptr, std::int32_t flags = 0x1);
    static std::int32_t size(const std::string& filename, ZyVolatileAPRPool* pool = nullptr);

    static ZyVolatileAPRPool* sAPRFilePoolp;

private:
    apr_file_t* mFile = nullptr;
    ZyVolatileAPRPool* mCurrentFilePoolp = nullptr;
};

/// Holds at most one use of a volatile pool and gives it back when it ends.
class ZyAPRFilePoolScope
{
public:
    ZyAPRFilePoolScope();
    explicit ZyAPRFilePoolScope(ZyVolatileAPRPool* poolp);
    ~ZyAPRFilePoolScope();
    ZyAPRFilePoolScope(const ZyAPRFilePoolScope&) = delete;
    ZyAPRFilePoolScope& operator=(const ZyAPRFilePoolScope&) = delete;

    apr_pool_t* getVolatileAPRPool();

private:
    void setFilePool(ZyVolatileAPRPool* poolp);

    ZyVolatileAPRPool* mPool = nullptr;
    bool mInitialized = false;
};
