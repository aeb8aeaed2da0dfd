// The portable runtime's start and end, its pools and its files.
#include "zyapr.h"

#include "zyapp.h"
#include "zyerror.h"

#include <apr_file_info.h>
#include <apr_file_io.h>
#include <apr_errno.h>
#include <apr_general.h>
#include <apr_pools.h>
#include <apr_strings.h>

#include <cerrno>
#include <limits>

apr_pool_t* gAPRPoolp = nullptr;
ZyVolatileAPRPool* ZyAPRFile::sAPRFilePoolp = nullptr;

namespace
{
bool gAPRInitialized = false;

// The "operating system default" permission would reach open(2) as mode 07777 (set-id and
// sticky bits, everyone may execute) where APR passes it through; files are made 0666 and the
// umask trims that.
constexpr apr_fileperms_t kFilePerms = APR_FPROT_UREAD | APR_FPROT_UWRITE | APR_FPROT_GREAD |
                                       APR_FPROT_GWRITE | APR_FPROT_WREAD | APR_FPROT_WWRITE;

constexpr std::int32_t kMaxUsesBeforeRecycle = 1024;

int abortfunc(int retcode)
{
    ZY_WARNS("APR") << "Allocation failure in apr pool with code " << retcode << ZY_ENDL;
    return 0;
}

// Positions and sizes are 32-bit; a file beyond that cannot be described and is refused.
bool fitsInt32(apr_off_t value, const char* what)
{
    if (value <= std::numeric_limits<std::int32_t>::max())
        return true;
    ZY_WARNS("APR") << what << " of " << value << " bytes is beyond the 2 GiB these helpers handle" << ZY_ENDL;
    return false;
}
} // namespace

void zy_init_apr()
{
    apr_initialize();
    if (!gAPRPoolp)
        apr_pool_create_ex(&gAPRPoolp, nullptr, abortfunc, nullptr);
    if (!ZyAPRFile::sAPRFilePoolp)
        ZyAPRFile::sAPRFilePoolp = new ZyVolatileAPRPool(false);
    gAPRInitialized = true;
}

void zy_cleanup_apr()
{
    gAPRInitialized = false;
    ZY_DEBUGS("APR") << "Cleaning up APR" << ZY_ENDL;
    if (gAPRPoolp)
    {
        apr_pool_destroy(gAPRPoolp);
        gAPRPoolp = nullptr;
    }
    delete ZyAPRFile::sAPRFilePoolp;
    ZyAPRFile::sAPRFilePoolp = nullptr;
    apr_terminate();
}

bool zy_apr_is_initialized()
{
    return gAPRInitialized;
}

bool _zy_apr_warn_status(apr_status_t status, const char* file, int line)
{
    if (status == APR_SUCCESS)
        return false;
    char buf[255];
    apr_strerror(status, buf, sizeof(buf));
    ZY_WARNS("APR") << "APR: " << file << ":" << line << " " << buf << ZY_ENDL;
    return true;
}

// ---------------------------------------------------------------------------------------------
ZyAPRPool::ZyAPRPool(apr_pool_t* parent, std::size_t size, bool releasePoolFlag)
    : mParentPool(parent), mMaxFreeSize(size), mReleaseOnDestroy(releasePoolFlag)
{
    createAPRPool();
}

ZyAPRPool::~ZyAPRPool()
{
    releaseAPRPool();
}

void ZyAPRPool::createAPRPool()
{
    if (mAPRPool)
        return;
    mLastStatus = apr_pool_create_ex(&mAPRPool, mParentPool, nullptr, nullptr);
    zy_apr_warn_status(mLastStatus);
    if (mLastStatus != APR_SUCCESS)
    {
        mAPRPool = nullptr;
        return;
    }
    if (mMaxFreeSize)
    {
        if (apr_allocator_t* allocator = apr_pool_allocator_get(mAPRPool))
            apr_allocator_max_free_set(allocator, mMaxFreeSize);
    }
}

void ZyAPRPool::releaseAPRPool()
{
    if (!mAPRPool)
        return;
    // A child pool without the release flag is freed with its parent.
    if (!mParentPool || mReleaseOnDestroy)
    {
        apr_pool_destroy(mAPRPool);
        mAPRPool = nullptr;
    }
}

apr_pool_t* ZyAPRPool::getAPRPool()
{
    return mAPRPool;
}

// ---------------------------------------------------------------------------------------------
ZyVolatileAPRPool::ZyVolatileAPRPool(bool is_local, apr_pool_t* parent, std::size_t size, bool releasePoolFlag)
    : ZyAPRPool(parent, size, releasePoolFlag)
{
    if (!is_local)
        mLock = std::make_unique<std::mutex>();
}

ZyVolatileAPRPool::~ZyVolatileAPRPool()
{
    mLock.reset();
}

apr_pool_t* ZyVolatileAPRPool::getAPRPool()
{
    return getVolatileAPRPool();
}

apr_pool_t* ZyVolatileAPRPool::getVolatileAPRPool()
{
    std::unique_lock<std::mutex> lock;
    if (mLock)
        lock = std::unique_lock<std::mutex>(*mLock);
    ++mNumActiveRef;
    ++mTotalUses;
    if (!mAPRPool)
        createAPRPool();
    return mAPRPool;
}

void ZyVolatileAPRPool::clearVolatileAPRPool()
{
    std::unique_lock<std::mutex> lock;
    if (mLock)
        lock = std::unique_lock<std::mutex>(*mLock);
    if (mNumActiveRef <= 0)
    {
        lock = {};
        ZY_ASSERT(mNumActiveRef > 0);
        return;
    }
    if (--mNumActiveRef > 0)
        return;
    if (mTotalUses <= kMaxUsesBeforeRecycle)
    {
        if (mAPRPool)
            apr_pool_clear(mAPRPool);
    }
    else if (!mParentPool || mReleaseOnDestroy)
    {
        mTotalUses = 0;
        releaseAPRPool();
    }
}

// ---------------------------------------------------------------------------------------------
ZyAPRFile::ZyAPRFile() = default;

ZyAPRFile::ZyAPRFile(const std::string& filename, std::int32_t flags, ZyVolatileAPRPool* pool)
{
    (void)open(filename, flags, pool, nullptr);
}

ZyAPRFile::~ZyAPRFile()
{
    (void)close();
}

apr_status_t ZyAPRFile::close()
{
    apr_status_t status = APR_SUCCESS;
    if (mFile)
    {
        status = apr_file_close(mFile);
        mFile = nullptr;
    }
    if (mCurrentFilePoolp)
    {
        mCurrentFilePoolp->clearVolatileAPRPool();
        mCurrentFilePoolp = nullptr;
    }
    return status;
}

apr_status_t ZyAPRFile::open(const std::string& filename, std::int32_t flags, ZyVolatileAPRPool* pool,
                             std::int32_t* sizep)
{
    ZY_ASSERT(!mFile);
    ZY_ASSERT(!mCurrentFilePoolp);

    mCurrentFilePoolp = pool ? pool : sAPRFilePoolp;
    apr_pool_t* aprPool = mCurrentFilePoolp ? mCurrentFilePoolp->getVolatileAPRPool() : nullptr;
    apr_status_t status = aprPool ? apr_file_open(&mFile, filename.c_str(), flags, kFilePerms, aprPool)
                                  : APR_ENOPOOL;

    if (status != APR_SUCCESS || !mFile)
    {
        mFile = nullptr;
        if (sizep)
            *sizep = 0;
        if (mCurrentFilePoolp)
            mCurrentFilePoolp->clearVolatileAPRPool();
        mCurrentFilePoolp = nullptr;
        return status != APR_SUCCESS ? status : APR_EGENERAL;
    }

    if (sizep)
    {
        std::int32_t fileSize = 0;
        apr_off_t offset = 0;
        if (apr_file_seek(mFile, APR_END, &offset) == APR_SUCCESS && fitsInt32(offset, "File"))
        {
            fileSize = static_cast<std::int32_t>(offset);
            offset = 0;
            (void)apr_file_seek(mFile, APR_SET, &offset);
        }
        *sizep = fileSize;
    }
    return status;
}

apr_status_t ZyAPRFile::open(const std::string& filename, std::int32_t flags, bool use_global_pool)
{
    ZY_ASSERT(!mFile);
    ZY_ASSERT(!mCurrentFilePoolp);
    ZY_ASSERT(use_global_pool);
    if (!gAPRPoolp)
        return APR_ENOPOOL;
    apr_status_t status = apr_file_open(&mFile, filename.c_str(), flags, kFilePerms, gAPRPoolp);
    if (status != APR_SUCCESS || !mFile)
    {
        mFile = nullptr;
        return status != APR_SUCCESS ? status : APR_EGENERAL;
    }
    return status;
}

std::int32_t ZyAPRFile::read(void* buf, std::int32_t nbytes)
{
    if (!mFile)
    {
        ZY_WARNS() << "apr mFile is removed by somebody else. Can not read." << ZY_ENDL;
        return 0;
    }
    if (nbytes <= 0)
        return 0;
    apr_size_t sz = static_cast<apr_size_t>(nbytes);
    const apr_status_t status = apr_file_read(mFile, buf, &sz);
    if (status != APR_SUCCESS)
    {
        zy_apr_warn_status(status);
        return 0;
    }
    return static_cast<std::int32_t>(sz);
}

std::int32_t ZyAPRFile::write(const void* buf, std::int32_t nbytes)
{
    if (!mFile)
    {
        ZY_WARNS() << "apr mFile is removed by somebody else. Can not write." << ZY_ENDL;
        return 0;
    }
    if (nbytes <= 0)
        return 0;
    apr_size_t sz = static_cast<apr_size_t>(nbytes);
    const apr_status_t status = apr_file_write(mFile, buf, &sz);
    if (status != APR_SUCCESS)
    {
        zy_apr_warn_status(status);
        return 0;
    }
    return static_cast<std::int32_t>(sz);
}

std::int32_t ZyAPRFile::seek(apr_seek_where_t where, std::int32_t offset)
{
    return ZyAPRFile::seek(mFile, where, offset);
}

bool ZyAPRFile::atEnd() const
{
    return mFile && apr_file_eof(mFile) == APR_EOF;
}

apr_file_t* ZyAPRFile::open(const std::string& filename, apr_pool_t* pool, std::int32_t flags)
{
    apr_file_t* file = nullptr;
    // Without a pool (APR not started) there is nothing to open the file in.
    const apr_status_t status =
        pool ? apr_file_open(&file, filename.c_str(), flags, kFilePerms, pool) : APR_ENOPOOL;
    if (status != APR_SUCCESS || !file)
    {
        zy_apr_warn_status(status);
        ZY_WARNS("APR") << " Attempting to open filename: " << filename << ZY_ENDL;
        return nullptr;
    }
    return file;
}

std::int32_t ZyAPRFile::seek(apr_file_t* file, apr_seek_where_t where, std::int32_t offset)
{
    if (!file)
        return -1;
    apr_off_t apr_offset = offset;
    if (offset < 0)
    {
        where = APR_END;
        apr_offset = 0;
    }
    const apr_status_t status = apr_file_seek(file, where, &apr_offset);
    if (status != APR_SUCCESS)
    {
        zy_apr_warn_status(status);
        return -1;
    }
    if (!fitsInt32(apr_offset, "Position"))
        return -1;
    return static_cast<std::int32_t>(apr_offset);
}

std::int32_t ZyAPRFile::readEx(const std::string& filename, void* buf, std::int32_t offset, std::int32_t nbytes,
                               ZyVolatileAPRPool* pool)
{
    ZyAPRFilePoolScope scope(pool);
    apr_file_t* file = ZyAPRFile::open(filename, scope.getVolatileAPRPool(), APR_FOPEN_READ | APR_FOPEN_BINARY);
    if (!file)
        return 0;

    std::int32_t result = 0;
    if (offset > 0)
        offset = ZyAPRFile::seek(file, APR_SET, offset);
    if (offset >= 0 && nbytes > 0)
    {
        apr_size_t bytes_read = static_cast<apr_size_t>(nbytes);
        const apr_status_t status = apr_file_read(file, buf, &bytes_read);
        if (status != APR_SUCCESS)
        {
            ZY_WARNS("APR") << " Attempting to read filename: " << filename << ZY_ENDL;
            zy_apr_warn_status(status);
        }
        else
        {
            result = static_cast<std::int32_t>(bytes_read);
        }
    }
    apr_file_close(file);
    return result;
}

std::int32_t ZyAPRFile::writeEx(const std::string& filename, const void* buf, std::int32_t offset,
                                std::int32_t nbytes, ZyVolatileAPRPool* pool)
{
    apr_int32_t flags = APR_FOPEN_CREATE | APR_FOPEN_WRITE | APR_FOPEN_BINARY;
    if (offset < 0)
        flags |= APR_FOPEN_APPEND;

    ZyAPRFilePoolScope scope(pool);
    apr_file_t* file = ZyAPRFile::open(filename, scope.getVolatileAPRPool(), flags);
    if (!file)
        return 0;

    std::int32_t result = 0;
    if (offset > 0)
        offset = ZyAPRFile::seek(file, APR_SET, offset);
    // An append keeps its negative offset; only a failed seek leaves a negative position here.
    const bool positioned = offset >= 0 || (flags & APR_FOPEN_APPEND);
    if (positioned && nbytes > 0)
    {
        apr_size_t bytes_written = static_cast<apr_size_t>(nbytes);
        const apr_status_t status = apr_file_write(file, buf, &bytes_written);
        if (status != APR_SUCCESS)
        {
            ZY_WARNS("APR") << "Attempting to write filename: " << filename << ZY_ENDL;
            if (status == APR_FROM_OS_ERROR(ENOSPC) || status == APR_FROM_OS_ERROR(EDQUOT))
                ZyApp::notifyOutOfDiskSpace();
            zy_apr_warn_status(status);
        }
        else
        {
            result = static_cast<std::int32_t>(bytes_written);
        }
    }
    apr_file_close(file);
    return result;
}

bool ZyAPRFile::remove(const std::string& filename, ZyVolatileAPRPool* pool)
{
    ZyAPRFilePoolScope scope(pool);
    apr_pool_t* aprPool = scope.getVolatileAPRPool();
    const apr_status_t status = aprPool ? apr_file_remove(filename.c_str(), aprPool) : APR_ENOPOOL;
    if (status != APR_SUCCESS)
    {
        zy_apr_warn_status(status);
        ZY_WARNS("APR") << " Attempting to remove filename: " << filename << ZY_ENDL;
        return false;
    }
    return true;
}

bool ZyAPRFile::isExist(const std::string& filename, ZyVolatileAPRPool* pool, std::int32_t flags)
{
    ZyAPRFilePoolScope scope(pool);
    apr_pool_t* aprPool = scope.getVolatileAPRPool();
    apr_file_t* file = nullptr;
    if (!aprPool || apr_file_open(&file, filename.c_str(), flags, kFilePerms, aprPool) != APR_SUCCESS || !file)
        return false;
    apr_file_close(file);
    return true;
}

std::int32_t ZyAPRFile::size(const std::string& filename, ZyVolatileAPRPool* pool)
{
    ZyAPRFilePoolScope scope(pool);
    apr_pool_t* aprPool = scope.getVolatileAPRPool();
    apr_file_t* file = nullptr;
    if (!aprPool || apr_file_open(&file, filename.c_str(), APR_FOPEN_READ, kFilePerms, aprPool) != APR_SUCCESS ||
        !file)
        return 0;
    apr_finfo_t info;
    const apr_status_t s = apr_file_info_get(&info, APR_FINFO_SIZE, file);
    apr_file_close(file);
    if (s != APR_SUCCESS || !fitsInt32(info.size, "File"))
        return 0;
    return static_cast<std::int32_t>(info.size);
}

// ---------------------------------------------------------------------------------------------
ZyAPRFilePoolScope::ZyAPRFilePoolScope()
{
    setFilePool(nullptr);
}

ZyAPRFilePoolScope::ZyAPRFilePoolScope(ZyVolatileAPRPool* poolp)
{
    setFilePool(poolp);
}

ZyAPRFilePoolScope::~ZyAPRFilePoolScope()
{
    if (mInitialized && mPool)
        mPool->clearVolatileAPRPool();
}

void ZyAPRFilePoolScope::setFilePool(ZyVolatileAPRPool* poolp)
{
    mPool = poolp ? poolp : ZyAPRFile::sAPRFilePoolp;
}

apr_pool_t* ZyAPRFilePoolScope::getVolatileAPRPool()
{
    if (mInitialized)
    {
        ZY_ERRS() << "ZyAPRFilePoolScope is not supposed to be initialized twice" << ZY_ENDL;
        return nullptr;
    }
    mInitialized = true;
    return mPool ? mPool->getVolatileAPRPool() : nullptr;
}
