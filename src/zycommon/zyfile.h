// Static helpers over files and directories named by UTF-8 paths: each wraps one system call,
// returns its result and logs a warning when it fails, unless the error is one the caller expects.
#pragma once

#include <cstdio>
#include <string>

struct stat;

class ZyFile
{
public:
    ZyFile() = delete;

    /// 0 on success or when the directory already exists, else -1.
    [[nodiscard]] static int mkdir(const std::string& dirname, int perms = 0700);
    [[nodiscard]] static int rmdir(const std::string& dirname);
    /// The open file, or null; never logs.
    static std::FILE* fopen(const std::string& filename, const char* mode);
    /// The result of closing the file; 0 when given none.
    static int close(std::FILE* file);
    /// The whole file as bytes; empty when it cannot be opened.
    static std::string getContents(const std::string& filename);
    /// Removes a file or an empty directory; `suppress_error` names an errno kept quiet.
    [[nodiscard]] static int remove(const std::string& filename, int suppress_error = 0);
    /// One rename attempt, no copy fallback; `suppress_error` names an errno kept quiet.
    [[nodiscard]] static int rename(const std::string& filename, const std::string& newname,
                                    int suppress_error = 0);
    /// True when the whole source was copied to the (created or truncated) destination.
    [[nodiscard]] static bool copy(const std::string& from, const std::string& to);
    /// 0 or -1; a missing path is not warned.
    [[nodiscard]] static int stat(const std::string& filename, struct stat* file_status);
    static bool isdir(const std::string& filename);
    static bool isfile(const std::string& filename);
    /// The temporary directory ($TMPDIR or "/tmp/"), always ending in "/", fixed at first call.
    static const std::string& tmpdir();
};

/// Owns an open stdio file and closes it (through ZyFile::close) no later than its destruction.
class ZyUniqueFile
{
public:
    ZyUniqueFile() = default;
    explicit ZyUniqueFile(std::FILE* file) : mFileHandle(file) {}
    ZyUniqueFile(const std::string& filename, const char* mode) : mFileHandle(ZyFile::fopen(filename, mode)) {}
    ZyUniqueFile(const ZyUniqueFile&) = delete;
    ZyUniqueFile& operator=(const ZyUniqueFile&) = delete;
    ZyUniqueFile(ZyUniqueFile&& other) noexcept : mFileHandle(other.mFileHandle) { other.mFileHandle = nullptr; }
    ZyUniqueFile& operator=(ZyUniqueFile&& other) noexcept;
    ~ZyUniqueFile() { close(); }

    operator std::FILE*() const { return mFileHandle; }
    std::FILE* get() const { return mFileHandle; }
    explicit operator bool() const { return mFileHandle != nullptr; }
    /// Closes early; the result of closing, 0 when nothing was open.
    int close();

private:
    std::FILE* mFileHandle = nullptr;
};
