// ZyDir: where the application's files live. Code names a standard location (EZyPath) and a
// file name and lets the one layout object, gDirUtilp, join them; it also carries the program's
// path helpers and the skin and language lookup of the user interface's files.
#pragma once

#include "zyerror.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum EZyPath
{
    ZY_PATH_NONE = 0,
    ZY_PATH_USER_SETTINGS = 1,
    ZY_PATH_APP_SETTINGS = 2,
    ZY_PATH_PER_OV_ACCOUNT = 3,
    ZY_PATH_CACHE = 4,
    ZY_PATH_CHARACTER = 5,
    ZY_PATH_HELP = 6,
    ZY_PATH_LOGS = 7,
    ZY_PATH_TEMP = 8,
    ZY_PATH_SKINS = 9,
    ZY_PATH_TOP_SKIN = 10,
    ZY_PATH_CHAT_LOGS = 11,
    ZY_PATH_PER_ACCOUNT_CHAT_LOGS = 12,
    ZY_PATH_USER_SKIN = 14,
    ZY_PATH_LOCAL_ASSETS = 15,
    ZY_PATH_EXECUTABLE = 16,
    ZY_PATH_DEFAULT_SKIN = 17,
    ZY_PATH_FONTS = 18,
    ZY_PATH_DUMP = 19,
    ZY_PATH_LAST = 20,
};

/// The enumerator's name; "Invalid EZyPath value <n>" for 13, 19 and values outside the enum.
std::string EZyPathToString(int location);

class ZyDir
{
public:
    enum ESkinConstraint
    {
        CURRENT_SKIN = 0,
        ALL_SKINS = 1,
    };

    /// Subdirectories of a skin searched by the lookup.
    static const std::string XUI;
    static const std::string TEXTURES;
    static const std::string SKINBASE;

    ZyDir();
    virtual ~ZyDir();
    ZyDir(const ZyDir&) = delete;
    ZyDir& operator=(const ZyDir&) = delete;

    // Platform operations and overridable setters.
    virtual void initAppDirs(const std::string& app_name, const std::string& app_read_only_data_dir) = 0;
    /// Removes the files of `dirname` whose names match the glob `mask`; the count of entries
    /// handled (files removed and subdirectories passed over).
    virtual std::uint32_t deleteFilesInDir(const std::string& dirname, const std::string& mask);
    virtual std::string getCurPath() = 0;
    virtual bool fileExists(const std::string& filename) const = 0;
    virtual std::string getZyPluginLauncher() = 0;
    virtual std::string getZyPluginFilename(std::string base_name) = 0;
    virtual void setChatLogsDir(const std::string& path);
    /// Account names come from outside: they are folded to one safe directory name.
    virtual void setPerAccountChatLogsDir(const std::string& name);
    virtual void setQuorinUserDir(const std::string& name);
    virtual void setSkinFolder(const std::string& skin_folder, const std::string& language);
    virtual std::string getSkinFolder() const { return mSkinFolder; }
    virtual std::string getLanguage() const { return mLanguage; }
    /// Makes `path` (mode 0700) the cache directory once it proves writable; an empty path
    /// restores the default.
    [[nodiscard]] virtual bool setCacheDir(const std::string& path);
    virtual void updatePerAccountChatLogsDir();
    virtual void dumpCurrentDirectories(ZyError::ELevel level = ZyError::LEVEL_DEBUG);

    // Path composition.
    const std::string& getDirDelimiter() const { return mDirDelimiter; }
    void append(std::string& path, const std::string& name) const;
    template <typename... Names> std::string add(const std::string& path, const Names&... names) const
    {
        std::string result = path;
        (append(result, names), ...);
        return result;
    }
    /// Whether joining needs a separator, and how many leading characters of `name` to skip.
    std::pair<bool, std::uint16_t> needSep(const std::string& path, const std::string& name) const;

    std::string getExpandedFilename(EZyPath location, const std::string& filename) const;
    std::string getExpandedFilename(EZyPath location, const std::string& subdir,
                                    const std::string& filename) const;
    std::string getExpandedFilename(EZyPath location, const std::string& subdir1, const std::string& subdir2,
                                    const std::string& filename) const;

    std::string getBaseFileName(const std::string& filepath, bool strip_exten = false) const;
    std::string getDirName(const std::string& filepath) const;
    /// Lower-cased text after the base name's last dot; empty for dot-files and names without one.
    std::string getExtension(const std::string& filepath) const;

    std::string findFile(const std::string& filename, const std::string& searchPath1,
                         const std::string& searchPath2, const std::string& searchPath3) const;
    std::string findFile(const std::string& filename, const std::vector<std::string>& filenames) const;

    /// A new unique path in the temporary directory; the file is not created.
    std::string getTempFilename() const;

    /// One safe file or directory name: separators, reserved characters, NULs and ".." become
    /// '_', so the result never leaves the folder it is joined to.
    static std::string getScrubbedFileName(std::string_view text);
    static std::string getDumpLogsDirPath(const std::string& file_name = std::string());

    const std::string& getExecutablePathAndName() const { return mExecutablePathAndName; }
    const std::string& getAppRODataDir() const { return mAppRODataDir; }
    const std::string& getOSUserAppDir() const { return mOSUserAppDir; }
    const std::string& getQuorinUserDir() const;
    const std::string& getChatLogsDir() const { return mChatLogsDir; }
    const std::string& getPerAccountChatLogsDir() const { return mPerAccountChatLogsDir; }
    const std::string& getCAFile() const { return mCAFile; }
    const std::string& getSkinDir() const { return mSkinDir; }
    const std::string& getZyPluginDir() const { return mZyPluginDir; }
    const std::string& getUserName() const { return mUserName; }
    const std::string& getTempDir() const { return mTempDir; }
    std::string getSkinBaseDir() const { return mSkinBaseDir; }
    std::string getCacheDir(bool get_default = false) const;
    /// The per-run dump directory, created on the first call.
    const std::string& getDumpDir() const;
    bool dumpDirExists() const { return !sDumpDir.empty(); }

    /// Regular files directly in `dirname` (names, not paths); empty when it is no directory.
    std::vector<std::string> getFilesInDir(const std::string& dirname) const;
    /// Removes `dirname` and everything in it; the number of entries removed.
    std::uint32_t deleteDirAndContents(const std::string& dir_name);

    // Skin and language lookup.
    void addSearchSkinDir(const std::string& skindir);
    const std::vector<std::string>& getSearchSkinDirs() const { return mSearchSkinDirs; }
    /// Calls `function(language, path)` for every existing skin file, most general first.
    template <typename Function>
    void walkSearchSkinDirs(const std::string& subdir, const std::vector<std::string>& subsubdirs,
                            const std::string& filename, const Function& function) const
    {
        for (const std::string& skindir : mSearchSkinDirs)
        {
            const std::string subdir_path = add(skindir, subdir);
            for (const std::string& subsubdir : subsubdirs)
            {
                const std::string full_path = add(subdir_path, subsubdir, filename);
                if (fileExists(full_path))
                    function(subsubdir, full_path);
            }
        }
    }
    std::vector<std::string> findSkinnedFilenames(const std::string& subdir, const std::string& filename,
                                                  ESkinConstraint constraint = CURRENT_SKIN) const;
    std::string findSkinnedFilename(const std::string& subdir, const std::string& filename,
                                    ESkinConstraint constraint = CURRENT_SKIN) const;
    std::string findSkinnedFilenameBaseLang(const std::string& subdir, const std::string& filename,
                                            ESkinConstraint constraint = CURRENT_SKIN) const;

protected:
    /// Lower case, blanks to '_', then scrubbed to one safe name.
    static std::string accountDirName(const std::string& name);

    std::string mAppName;
    std::string mExecutablePathAndName;
    std::string mExecutableFilename;
    std::string mExecutableDir;
    std::string mWorkingDir;
    std::string mAppRODataDir;
    std::string mOSUserDir;
    std::string mOSUserAppDir;
    std::string mQuorinUserDir;
    std::string mPerAccountChatLogsDir;
    std::string mChatLogsDir;
    std::string mCAFile;
    std::string mTempDir;
    std::string mCacheDir;
    std::string mOSCacheDir;
    std::string mDirDelimiter;
    std::string mSkinFolder;
    std::string mSkinBaseDir;
    std::string mDefaultSkinDir;
    std::string mSkinDir;
    std::string mUserDefaultSkinDir;
    std::string mUserSkinDir;
    std::vector<std::string> mSearchSkinDirs;
    std::string mLanguage;
    std::string mZyPluginDir;
    std::string mUserName;

    static std::string sDumpDir;
};

/// The process's one directory layout. The platform object is built on first use, so a
/// process (a test, say) that sets its environment at the start of main gets its own folders.
class ZyDirUtilPointer
{
public:
    ZyDir* get() const;
    ZyDir* operator->() const { return get(); }
    ZyDir& operator*() const { return *get(); }
    operator ZyDir*() const { return get(); }
};

extern const ZyDirUtilPointer gDirUtilp;

/// Makes the directory (mode 0700) when missing; any other failure ends the program.
void dir_exists_or_crash(const std::string& dir_name);
