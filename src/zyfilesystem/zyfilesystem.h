// ZyFileSystem: a file-like handle on the disk-cache copy of one asset. It keeps only a position:
// every call opens the file, does its work and closes it again, so a handle holds no open file
// between calls. Opening a handle for reading marks the file as recently used for the purge.
#pragma once

#include "zyassettype.h"
#include "zyerror.h"
#include "zyuuid.h"

#include <cstdint>
#include <string>

class ZyFileSystem
{
    ZY_LOG_CLASS(ZyFileSystem);

public:
    static constexpr std::int32_t READ = 1;
    static constexpr std::int32_t WRITE = 2;
    static constexpr std::int32_t READ_WRITE = 3;
    static constexpr std::int32_t APPEND = 6;

    /// In READ mode an existing file's time of last use is refreshed.
    ZyFileSystem(const ZyUUID& file_id, ZyAssetType::EType file_type, std::int32_t mode = READ);

    /// Reads up to `bytes` at the position; true when anything was read.
    [[nodiscard]] bool read(std::uint8_t* buffer, std::int32_t bytes);
    std::int32_t getLastBytesRead() const { return mBytesRead; }
    bool eof() const;

    /// Writes by the handle's mode; true only when every byte reached the file.
    [[nodiscard]] bool write(const std::uint8_t* buffer, std::int32_t bytes);
    /// `origin` -1 stands for the current position; a target outside the file is clamped to its
    /// nearer end, warned, and reported false.
    [[nodiscard]] bool seek(std::int32_t offset, std::int32_t origin = -1);
    std::int32_t tell() const { return mPosition; }

    std::int32_t getSize() const;
    std::int32_t getMaxSize() const { return 2147483647; }
    /// Moves the file to another id and type; the handle follows it when the move succeeded.
    [[nodiscard]] bool rename(const ZyUUID& new_id, ZyAssetType::EType new_type);
    /// True when the file is gone.
    [[nodiscard]] bool remove() const;

    /// True only for a file that opens and holds at least one byte.
    static bool getExists(const ZyUUID& file_id, ZyAssetType::EType file_type);
    /// The file's length (at most 2147483647); 0 when it cannot be opened.
    static std::int32_t getFileSize(const ZyUUID& file_id, ZyAssetType::EType file_type);
    /// True when the file is gone; `suppress_error` names an errno that is expected and not logged.
    [[nodiscard]] static bool removeFile(const ZyUUID& file_id, ZyAssetType::EType file_type, int suppress_error = 0);
    /// Replaces any file of the new id; true when the file now lies under the new name.
    [[nodiscard]] static bool renameFile(const ZyUUID& old_file_id, ZyAssetType::EType old_file_type,
                                         const ZyUUID& new_file_id, ZyAssetType::EType new_file_type);

    /// Sets the file's modification time to now when it is more than an hour old, so reads
    /// rewrite it at most once an hour.
    static void updateFileAccessTime(const std::string& file_path);

private:
    std::string filePath() const;

    ZyAssetType::EType mFileType;
    ZyUUID mFileID;
    std::int32_t mPosition = 0;
    std::int32_t mMode;
    std::int32_t mBytesRead = 0;
};
