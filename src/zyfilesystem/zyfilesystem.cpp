// Cached asset files: position-only handles whose every call opens, works on and closes the
// asset's disk-cache file, and the static operations on an asset's file by id.
#include "zyfilesystem.h"

#include "zydir.h"
#include "zydiskcache.h"
#include "zyfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
constexpr std::int64_t kAccessTimeGranularity = 3600; // seconds

std::int32_t clampToInt32(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// The length of the file measured by opening it; 0 when it cannot be opened.
std::int64_t measure(const std::string& path)
{
    ZyUniqueFile file(ZyFile::fopen(path, "rb"));
    if (!file || std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long end = std::ftell(file);
    return end < 0 ? 0 : end;
}

// Writes the whole buffer and closes the file; true only when every byte made it to the file.
bool writeAllAndClose(ZyUniqueFile& file, const std::uint8_t* buffer, std::int32_t bytes)
{
    const std::size_t wanted = bytes > 0 ? std::size_t(bytes) : 0;
    const bool written = wanted == 0 || std::fwrite(buffer, 1, wanted, file) == wanted;
    return file.close() == 0 && written;
}
} // namespace

ZyFileSystem::ZyFileSystem(const ZyUUID& file_id, ZyAssetType::EType file_type, std::int32_t mode)
    : mFileType(file_type), mFileID(file_id), mMode(mode)
{
    if (mode == READ)
    {
        const std::string path = filePath();
        if (gDirUtilp->fileExists(path))
            updateFileAccessTime(path);
    }
}

std::string ZyFileSystem::filePath() const
{
    return ZyDiskCache::metaDataToFilepath(mFileID, mFileType);
}

bool ZyFileSystem::read(std::uint8_t* buffer, std::int32_t bytes)
{
    ZyUniqueFile file(ZyFile::fopen(filePath(), "rb"));
    if (!file)
        return false;
    std::size_t delivered = 0;
    if (bytes > 0 && std::fseek(file, mPosition, SEEK_SET) == 0)
        delivered = std::fread(buffer, 1, std::size_t(bytes), file);
    mBytesRead = std::int32_t(delivered);
    mPosition = clampToInt32(std::int64_t(mPosition) + mBytesRead);
    return mBytesRead != 0;
}

bool ZyFileSystem::eof() const
{
    return mPosition >= getSize();
}

bool ZyFileSystem::write(const std::uint8_t* buffer, std::int32_t bytes)
{
    const std::string path = filePath();
    const std::int32_t advanced = clampToInt32(std::int64_t(mPosition) + std::max<std::int32_t>(bytes, 0));
    if (mMode == READ_WRITE)
    {
        ZyUniqueFile file(ZyFile::fopen(path, "r+b"));
        if (file)
        {
            const bool placed = std::fseek(file, mPosition, SEEK_SET) == 0;
            const bool ok = placed && writeAllAndClose(file, buffer, bytes);
            if (ok)
                mPosition = advanced;
            return ok;
        }
        // No file yet: this write makes it.
        ZyUniqueFile created(ZyFile::fopen(path, "wb"));
        if (!created)
            return false;
        const bool ok = writeAllAndClose(created, buffer, bytes);
        if (ok)
            mPosition = advanced;
        return ok;
    }
    if (mMode == APPEND)
    {
        ZyUniqueFile file(ZyFile::fopen(path, "ab"));
        if (!file)
            return false;
        const std::size_t wanted = bytes > 0 ? std::size_t(bytes) : 0;
        const bool written = wanted == 0 || std::fwrite(buffer, 1, wanted, file) == wanted;
        const bool flushed = std::fflush(file) == 0;
        const long end = std::ftell(file);
        mPosition = end < 0 ? -1 : clampToInt32(end);
        return file.close() == 0 && written && flushed && end >= 0;
    }
    // Every other mode replaces the whole file with the buffer.
    ZyUniqueFile file(ZyFile::fopen(path, "wb"));
    if (!file)
        return false;
    const bool ok = writeAllAndClose(file, buffer, bytes);
    if (ok)
        mPosition = advanced;
    return ok;
}

bool ZyFileSystem::seek(std::int32_t offset, std::int32_t origin)
{
    if (origin == -1)
        origin = mPosition;
    const std::int64_t target = std::int64_t(origin) + offset;
    const std::int64_t size = std::min<std::int64_t>(measure(filePath()), std::numeric_limits<std::int32_t>::max());
    if (target > size)
    {
        ZY_WARNS() << "Attempt to seek past end of file" << ZY_ENDL;
        mPosition = std::int32_t(size);
        return false;
    }
    if (target < 0)
    {
        ZY_WARNS() << "Attempt to seek past beginning of file" << ZY_ENDL;
        mPosition = 0;
        return false;
    }
    mPosition = std::int32_t(target);
    return true;
}

std::int32_t ZyFileSystem::getSize() const
{
    return getFileSize(mFileID, mFileType);
}

bool ZyFileSystem::rename(const ZyUUID& new_id, ZyAssetType::EType new_type)
{
    if (!renameFile(mFileID, mFileType, new_id, new_type))
        return false;
    mFileID = new_id;
    mFileType = new_type;
    return true;
}

bool ZyFileSystem::remove() const
{
    return removeFile(mFileID, mFileType);
}

bool ZyFileSystem::getExists(const ZyUUID& file_id, ZyAssetType::EType file_type)
{
    return measure(ZyDiskCache::metaDataToFilepath(file_id, file_type)) > 0;
}

std::int32_t ZyFileSystem::getFileSize(const ZyUUID& file_id, ZyAssetType::EType file_type)
{
    return clampToInt32(measure(ZyDiskCache::metaDataToFilepath(file_id, file_type)));
}

bool ZyFileSystem::removeFile(const ZyUUID& file_id, ZyAssetType::EType file_type, int suppress_error)
{
    if (ZyFile::remove(ZyDiskCache::metaDataToFilepath(file_id, file_type), suppress_error) == 0)
        return true;
    // A file that was not there is gone all the same.
    return errno == ENOENT;
}

bool ZyFileSystem::renameFile(const ZyUUID& old_file_id, ZyAssetType::EType old_file_type,
                              const ZyUUID& new_file_id, ZyAssetType::EType new_file_type)
{
    const std::string old_path = ZyDiskCache::metaDataToFilepath(old_file_id, old_file_type);
    const std::string new_path = ZyDiskCache::metaDataToFilepath(new_file_id, new_file_type);
    // The rename replaces the target in one step; deleting the target first would lose it
    // whenever the rename then fails (a missing source, say).
    if (ZyFile::rename(old_path, new_path) == 0)
        return true;
    const int error = errno;
    ZY_WARNS() << "Failed to rename " << old_file_id << " to " << new_file_id
               << " reason: " << std::generic_category().message(error) << ZY_ENDL;
    return false;
}

void ZyFileSystem::updateFileAccessTime(const std::string& file_path)
{
    struct stat st;
    if (::stat(file_path.c_str(), &st) != 0)
    {
        const int error = errno;
        ZY_WARNS() << "Failed to read last write time for cache file " << file_path << ": "
                   << std::generic_category().message(error) << ZY_ENDL;
        return;
    }
    const std::int64_t now = std::int64_t(std::time(nullptr));
    if (now - std::int64_t(st.st_mtime) <= kAccessTimeGranularity)
        return;
    struct timespec times[2];
    times[0].tv_sec = now; // access time
    times[0].tv_nsec = 0;
    times[1] = times[0]; // modification time: the one the purge reads
    if (::utimensat(AT_FDCWD, file_path.c_str(), times, 0) != 0)
    {
        const int error = errno;
        ZY_WARNS() << "Failed to update last write time for cache file " << file_path << ": "
                   << std::generic_category().message(error) << ZY_ENDL;
    }
}
