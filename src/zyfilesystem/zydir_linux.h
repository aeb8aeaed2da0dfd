// ZyDir_Linux: the directory layout on Linux. Read-only data beside the executable
// (<exe dir>/../share/orvanta), user data and caches in the XDG folders, and a temporary
// directory of the user's own, never one another user could have prepared.
#pragma once

#include "zydir.h"

#include <string>
#include <sys/types.h>
#include <vector>

class ZyDir_Linux : public ZyDir
{
public:
    /// What the layout is built from; systemEnvironment() reads the running process's.
    struct Environment
    {
        std::string executable;              ///< full path of the running executable
        std::string dataHome;                ///< ${XDG_DATA_HOME:-~/.local/share}
        std::string cacheHome;               ///< ${XDG_CACHE_HOME:-~/.cache}
        std::vector<std::string> tempBases;  ///< XDG_RUNTIME_DIR, TMPDIR, /tmp: first usable wins
        uid_t uid = 0;
    };
    static Environment systemEnvironment();

    ZyDir_Linux();
    explicit ZyDir_Linux(const Environment& environment);
    ~ZyDir_Linux() override;

    void initAppDirs(const std::string& app_name, const std::string& app_read_only_data_dir) override;
    std::string getCurPath() override;
    bool fileExists(const std::string& filename) const override;
    std::string getZyPluginLauncher() override;
    std::string getZyPluginFilename(std::string base_name) override;

    /// `base`/Orvanta-<uid>, created with mode 0700 when missing. An existing entry is used only
    /// when it is a real directory (no link) owned by `uid`; its mode is then tightened to 0700.
    /// Empty when the directory cannot be made safe.
    static std::string makePrivateTempDir(const std::string& base, uid_t uid);
};

/// Joins parent and child as a file-system path (stored in `joined` when given) and creates
/// the directory; true when it was created or a directory is already there.
bool CreateDirectory(const std::string& parent, const std::string& child, std::string* joined = nullptr);
/// The full path of the running executable itself.
std::string getSystemExecutableFolder();
/// TMPDIR, else "/tmp".
std::string getSystemTempFolder();
/// ${XDG_CACHE_HOME:-~/.cache}, created when missing.
std::string getSystemCacheFolder();
/// ${XDG_DATA_HOME:-~/.local/share}, created when missing.
std::string getSystemApplicationSupportFolder();
