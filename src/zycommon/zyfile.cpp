// File helpers over UTF-8 paths; the system takes UTF-8 paths directly, so they pass unchanged.
#include "zyfile.h"

#include "zyerror.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr std::size_t kErrorBufferSize = 256;

// strerror_r comes in two shapes: the XSI one returns a status, the GNU one the text itself.
[[maybe_unused]] std::string message_from(int orig_errno, const char* buffer, int strerror_ret)
{
    if (strerror_ret == 0)
        return buffer;
    const int stre_errno = strerror_ret > 0 ? strerror_ret : errno;
    if (stre_errno == EINVAL)
        return "unknown errno " + std::to_string(orig_errno);
    if (stre_errno == ERANGE)
        return "strerror_r() can't explain errno " + std::to_string(orig_errno) + " (" +
               std::to_string(kErrorBufferSize) + "-byte buffer too small)";
    return "strerror_r() can't explain errno " + std::to_string(orig_errno) + " (error " +
           std::to_string(stre_errno) + ")";
}

[[maybe_unused]] std::string message_from(int orig_errno, const char* buffer, const char* strerror_ret)
{
    (void)buffer;
    return strerror_ret ? std::string(strerror_ret) : "unknown errno " + std::to_string(orig_errno);
}

std::string strerr(int errn)
{
    char buffer[kErrorBufferSize];
    buffer[0] = '\0';
    return message_from(errn, buffer, strerror_r(errn, buffer, sizeof(buffer)));
}

int warnif(const std::string& desc, const std::string& filename, int rc, int accept = 0)
{
    if (rc < 0)
    {
        const int errn = errno;
        if (errn != accept)
        {
            ZY_WARNS("ZyFile") << "Couldn't " << desc << " '" << filename << "' (errno " << errn
                               << "): " << strerr(errn) << ZY_ENDL;
        }
        errno = errn;
    }
    return rc;
}
} // namespace

int ZyFile::mkdir(const std::string& dirname, int perms)
{
    const int rc = ::mkdir(dirname.c_str(), static_cast<mode_t>(perms));
    // An existing directory is what the caller wanted.
    if (rc < 0 && errno == EEXIST)
        return 0;
    return warnif("mkdir", dirname, rc);
}

int ZyFile::rmdir(const std::string& dirname)
{
    return warnif("rmdir", dirname, ::rmdir(dirname.c_str()));
}

std::FILE* ZyFile::fopen(const std::string& filename, const char* mode)
{
    return std::fopen(filename.c_str(), mode);
}

int ZyFile::close(std::FILE* file)
{
    return file ? std::fclose(file) : 0;
}

std::string ZyFile::getContents(const std::string& filename)
{
    ZyUniqueFile file(ZyFile::fopen(filename, "rb"));
    if (!file)
        return {};
    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // A position that is no size (a pipe, an error) reads nothing; a file of 4 GiB or more is
    // read whole rather than cut to a 32-bit count.
    const std::size_t size = end > 0 ? static_cast<std::size_t>(end) : 0;
    std::string buffer(size, '\0');
    const std::size_t got = size ? std::fread(buffer.data(), 1, size, file) : 0;
    buffer.resize(got);
    return buffer;
}

int ZyFile::remove(const std::string& filename, int suppress_error)
{
    return warnif("remove", filename, std::remove(filename.c_str()), suppress_error);
}

int ZyFile::rename(const std::string& filename, const std::string& newname, int suppress_error)
{
    return warnif("rename to '" + newname + "' from", filename,
                  std::rename(filename.c_str(), newname.c_str()), suppress_error);
}

bool ZyFile::copy(const std::string& from, const std::string& to)
{
    ZyUniqueFile in(ZyFile::fopen(from, "rb"));
    if (!in)
        return false;
    ZyUniqueFile out(ZyFile::fopen(to, "wb"));
    if (!out)
        return false;

    std::vector<char> buffer(16384);
    for (;;)
    {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        if (got == 0)
            return !std::ferror(in) && out.close() == 0;
        if (std::fwrite(buffer.data(), 1, got, out) < got)
        {
            ZY_WARNS("ZyFile") << "Short write" << ZY_ENDL;
            return false;
        }
    }
}

int ZyFile::stat(const std::string& filename, struct stat* file_status)
{
    return warnif("stat", filename, ::stat(filename.c_str(), file_status), ENOENT);
}

bool ZyFile::isdir(const std::string& filename)
{
    struct stat st;
    return ZyFile::stat(filename, &st) == 0 && S_ISDIR(st.st_mode);
}

bool ZyFile::isfile(const std::string& filename)
{
    struct stat st;
    return ZyFile::stat(filename, &st) == 0 && S_ISREG(st.st_mode);
}

const std::string& ZyFile::tmpdir()
{
    static const std::string sTmpdir = []
    {
        const char* env = std::getenv("TMPDIR");
        // An empty value would make the root the temporary directory.
        std::string dir = env && *env ? env : "/tmp/";
        if (dir.empty() || dir.back() != '/')
            dir += '/';
        return dir;
    }();
    return sTmpdir;
}

ZyUniqueFile& ZyUniqueFile::operator=(ZyUniqueFile&& other) noexcept
{
    if (this != &other)
    {
        close();
        mFileHandle = other.mFileHandle;
        other.mFileHandle = nullptr;
    }
    return *this;
}

int ZyUniqueFile::close()
{
    std::FILE* file = mFileHandle;
    mFileHandle = nullptr;
    return ZyFile::close(file);
}
