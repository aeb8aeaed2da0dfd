// The Linux directory layout and the process's one layout object.
#include "zydir_linux.h"

#include "zyerror.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string envOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

std::string homeDir()
{
    return envOr("HOME", "");
}

std::string joinPath(const std::string& parent, const std::string& child)
{
    if (parent.empty())
        return child;
    if (parent.back() == '/' || (!child.empty() && child.front() == '/'))
        return parent + child;
    return parent + "/" + child;
}

std::string findSystemDirectory(const char* variable, const char* home_relative)
{
    std::string dir = envOr(variable, "");
    if (dir.empty())
    {
        const std::string home = homeDir();
        if (home.empty())
            return std::string();
        dir = joinPath(home, home_relative);
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

} // namespace

bool CreateDirectory(const std::string& parent, const std::string& child, std::string* joined)
{
    const std::string path = joinPath(parent, child);
    if (joined)
        *joined = path;
    std::error_code ec;
    fs::create_directory(path, ec);
    return !ec && fs::is_directory(path, ec);
}

std::string getSystemExecutableFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string getSystemTempFolder()
{
    return envOr("TMPDIR", "/tmp");
}

std::string getSystemCacheFolder()
{
    return findSystemDirectory("XDG_CACHE_HOME", ".cache");
}

std::string getSystemApplicationSupportFolder()
{
    return findSystemDirectory("XDG_DATA_HOME", ".local/share");
}

ZyDir_Linux::Environment ZyDir_Linux::systemEnvironment()
{
    Environment environment;
    environment.executable = getSystemExecutableFolder();
    environment.dataHome = getSystemApplicationSupportFolder();
    environment.cacheHome = getSystemCacheFolder();
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
    {
        const std::string base = envOr(variable, "");
        if (!base.empty())
            environment.tempBases.push_back(base);
    }
    environment.tempBases.push_back("/tmp");
    environment.uid = ::getuid();
    return environment;
}

ZyDir_Linux::ZyDir_Linux() : ZyDir_Linux(systemEnvironment()) {}

ZyDir_Linux::ZyDir_Linux(const Environment& environment)
{
    mDirDelimiter = "/";
    if (environment.executable.empty())
        return;

    const fs::path exe(environment.executable);
    mExecutablePathAndName = environment.executable;
    mExecutableFilename = exe.filename().string();
    mExecutableDir = exe.parent_path().string();
    mAppRODataDir = (exe.parent_path().parent_path() / "share" / "orvanta").lexically_normal().string();
    mSkinBaseDir = mAppRODataDir + mDirDelimiter + "skins";

    std::string root;
    if (!environment.dataHome.empty() && CreateDirectory(environment.dataHome, "Orvanta", &root))
    {
        mOSUserDir = root;
        for (const char* sub : {"data", "logs", "user_settings", "browser_profile"})
            (void)CreateDirectory(root, sub);
    }
    if (!environment.cacheHome.empty())
    {
        mOSCacheDir = environment.cacheHome;
        (void)CreateDirectory(mOSCacheDir, "Orvanta");
    }
    mOSUserAppDir = mOSUserDir;

    for (const std::string& base : environment.tempBases)
    {
        mTempDir = makePrivateTempDir(base, environment.uid);
        if (!mTempDir.empty())
            break;
    }
    if (mTempDir.empty())
    {
        ZY_WARNS("ZyDir") << "No private temporary directory could be made" << ZY_ENDL;
    }

    mWorkingDir = getCurPath();
    mZyPluginDir = mAppRODataDir + mDirDelimiter + "zyplugin";
}

ZyDir_Linux::~ZyDir_Linux() = default;

std::string ZyDir_Linux::makePrivateTempDir(const std::string& base, uid_t uid)
{
    if (base.empty())
        return std::string();
    const std::string dir = joinPath(base, "Orvanta-" + std::to_string(uid));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    {
        ZY_WARNS("ZyDir") << "Cannot create temporary directory " << dir << ": " << std::strerror(errno) << ZY_ENDL;
        return std::string();
    }
    // Open without following a link, then judge what was opened: nothing can be swapped in
    // between the check and the mode change.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        ZY_WARNS("ZyDir") << "Refusing temporary directory " << dir << ": not a plain directory" << ZY_ENDL;
        return std::string();
    }
    struct stat st;
    bool safe = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
    if (!safe)
    {
        ZY_WARNS("ZyDir") << "Refusing temporary directory " << dir << ": owned by another user" << ZY_ENDL;
    }
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
    {
        ZY_WARNS("ZyDir") << "Cannot restrict temporary directory " << dir << ": " << std::strerror(errno)
                          << ZY_ENDL;
        safe = false;
    }
    ::close(fd);
    return safe ? dir : std::string();
}

void ZyDir_Linux::initAppDirs(const std::string& app_name, const std::string& app_read_only_data_dir)
{
    if (!app_read_only_data_dir.empty())
    {
        mAppRODataDir = app_read_only_data_dir;
        mSkinBaseDir = add(mAppRODataDir, "skins");
    }
    mCAFile = add(mAppRODataDir, "ca-bundle.crt");
}

std::string ZyDir_Linux::getCurPath()
{
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? std::string() : cwd.string();
}

bool ZyDir_Linux::fileExists(const std::string& filename) const
{
    struct stat st;
    return ::stat(filename.c_str(), &st) == 0;
}

std::string ZyDir_Linux::getZyPluginLauncher()
{
    return gDirUtilp->getAppRODataDir() + gDirUtilp->getDirDelimiter() + "ZUZavive";
}

std::string ZyDir_Linux::getZyPluginFilename(std::string base_name)
{
    return gDirUtilp->getZyPluginDir() + gDirUtilp->getDirDelimiter() + base_name + ".so";
}

ZyDir* ZyDirUtilPointer::get() const
{
    static ZyDir_Linux sDirUtil;
    return &sDirUtil;
}
