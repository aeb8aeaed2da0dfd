// The directory layout shared by every platform: standard locations, path helpers, account and
// cache directories, file listing and deletion, and the skin and language lookup.
#include "zydir.h"

#include "zydiriterator.h"
#include "zyfile.h"
#include "zystring.h"
#include "zytimer.h"
#include "zyuuid.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

const std::string ZyDir::XUI = "xui";
const std::string ZyDir::TEXTURES = "textures";
const std::string ZyDir::SKINBASE;
std::string ZyDir::sDumpDir;

const ZyDirUtilPointer gDirUtilp;

std::string EZyPathToString(int location)
{
    switch (location)
    {
#define ZY_PATH_NAME(value)                                                                          \
    case value:                                                                                      \
        return #value;
        ZY_PATH_NAME(ZY_PATH_NONE)
        ZY_PATH_NAME(ZY_PATH_USER_SETTINGS)
        ZY_PATH_NAME(ZY_PATH_APP_SETTINGS)
        ZY_PATH_NAME(ZY_PATH_PER_OV_ACCOUNT)
        ZY_PATH_NAME(ZY_PATH_CACHE)
        ZY_PATH_NAME(ZY_PATH_CHARACTER)
        ZY_PATH_NAME(ZY_PATH_HELP)
        ZY_PATH_NAME(ZY_PATH_LOGS)
        ZY_PATH_NAME(ZY_PATH_TEMP)
        ZY_PATH_NAME(ZY_PATH_SKINS)
        ZY_PATH_NAME(ZY_PATH_TOP_SKIN)
        ZY_PATH_NAME(ZY_PATH_CHAT_LOGS)
        ZY_PATH_NAME(ZY_PATH_PER_ACCOUNT_CHAT_LOGS)
        ZY_PATH_NAME(ZY_PATH_USER_SKIN)
        ZY_PATH_NAME(ZY_PATH_LOCAL_ASSETS)
        ZY_PATH_NAME(ZY_PATH_EXECUTABLE)
        ZY_PATH_NAME(ZY_PATH_DEFAULT_SKIN)
        ZY_PATH_NAME(ZY_PATH_FONTS)
        ZY_PATH_NAME(ZY_PATH_LAST)
#undef ZY_PATH_NAME
    default:
        return "Invalid EZyPath value " + std::to_string(location);
    }
}

ZyDir::ZyDir() : mDirDelimiter("/"), mLanguage("en"), mUserName("undefined") {}

ZyDir::~ZyDir() = default;

std::pair<bool, std::uint16_t> ZyDir::needSep(const std::string& path, const std::string& name) const
{
    if (path.empty() || name.empty())
        return {false, 0};
    const std::size_t seplen = mDirDelimiter.size();
    const bool path_ends = path.size() >= seplen && path.compare(path.size() - seplen, seplen, mDirDelimiter) == 0;
    const bool name_starts = name.compare(0, seplen, mDirDelimiter) == 0;
    if (!path_ends && !name_starts)
        return {true, 0};
    if (path_ends && name_starts)
        return {false, static_cast<std::uint16_t>(seplen)};
    return {false, 0};
}

void ZyDir::append(std::string& path, const std::string& name) const
{
    const auto [sep, skip] = needSep(path, name);
    if (sep)
        path += mDirDelimiter;
    path.append(name, skip, std::string::npos);
}

std::string ZyDir::getExpandedFilename(EZyPath location, const std::string& filename) const
{
    return getExpandedFilename(location, std::string(), std::string(), filename);
}

std::string ZyDir::getExpandedFilename(EZyPath location, const std::string& subdir, const std::string& filename) const
{
    return getExpandedFilename(location, std::string(), subdir, filename);
}

std::string ZyDir::getExpandedFilename(EZyPath location, const std::string& subdir1, const std::string& subdir2,
                                       const std::string& filename) const
{
    std::string prefix;
    switch (location)
    {
    case ZY_PATH_USER_SETTINGS:
        prefix = add(mOSUserAppDir, "user_settings");
        break;
    case ZY_PATH_APP_SETTINGS:
        prefix = add(mAppRODataDir, "app_settings");
        break;
    case ZY_PATH_PER_OV_ACCOUNT:
        prefix = getQuorinUserDir();
        if (prefix.empty())
        {
            ZY_DEBUGS("ZyDir") << "getQuorinUserDir() not yet set: " << EZyPathToString(location) << ", '" << subdir1
                               << "', '" << subdir2 << "', '" << filename << "' => ''" << ZY_ENDL;
            return std::string();
        }
        break;
    case ZY_PATH_CACHE:
        prefix = getCacheDir();
        break;
    case ZY_PATH_CHARACTER:
        prefix = add(mAppRODataDir, "character");
        break;
    case ZY_PATH_HELP:
        prefix = "help";
        break;
    case ZY_PATH_LOGS:
        prefix = add(mOSUserAppDir, "logs");
        break;
    case ZY_PATH_TEMP:
        prefix = mTempDir;
        break;
    case ZY_PATH_SKINS:
        prefix = mSkinBaseDir;
        break;
    case ZY_PATH_TOP_SKIN:
        prefix = mSkinDir;
        break;
    case ZY_PATH_CHAT_LOGS:
        prefix = mChatLogsDir;
        break;
    case ZY_PATH_PER_ACCOUNT_CHAT_LOGS:
        prefix = mPerAccountChatLogsDir;
        if (prefix.empty())
        {
            ZY_DEBUGS("ZyDir") << "Conversation log directory is not yet set" << ZY_ENDL;
            return std::string();
        }
        break;
    case ZY_PATH_USER_SKIN:
        prefix = mUserSkinDir;
        break;
    case ZY_PATH_LOCAL_ASSETS:
        prefix = add(mAppRODataDir, "local_assets");
        break;
    case ZY_PATH_EXECUTABLE:
        prefix = mExecutableDir;
        break;
    case ZY_PATH_DEFAULT_SKIN:
        prefix = mDefaultSkinDir;
        break;
    case ZY_PATH_FONTS:
        prefix = add(mAppRODataDir, "fonts");
        break;
    case ZY_PATH_DUMP:
        prefix = getDumpDir();
        break;
    default:
        break;
    }

    if (prefix.empty())
    {
        ZY_WARNS() << EZyPathToString(location) << ", '" << subdir1 << "', '" << subdir2 << "', '" << filename
                   << "': prefix is empty, possible bad filename" << ZY_ENDL;
    }

    std::string expanded = prefix;
    append(expanded, subdir1);
    append(expanded, subdir2);
    if (expanded.empty() && filename.empty())
        return std::string();
    // The separator is always added, so a caller may append a file name to an empty one.
    expanded += mDirDelimiter;
    expanded += filename;
    ZY_DEBUGS("ZyDir") << EZyPathToString(location) << ", '" << subdir1 << "', '" << subdir2 << "', '" << filename
                       << "' => '" << expanded << "'" << ZY_ENDL;
    return expanded;
}

std::string ZyDir::getBaseFileName(const std::string& filepath, bool strip_exten) const
{
    const std::size_t sep = filepath.find_last_of(mDirDelimiter);
    std::string base = sep == std::string::npos ? filepath : filepath.substr(sep + 1);
    if (strip_exten)
    {
        const std::size_t dot = base.rfind('.');
        if (dot != std::string::npos && dot != 0)
            base.resize(dot);
    }
    return base;
}

std::string ZyDir::getDirName(const std::string& filepath) const
{
    const std::size_t sep = filepath.find_last_of(mDirDelimiter);
    return sep == std::string::npos ? std::string() : filepath.substr(0, sep);
}

std::string ZyDir::getExtension(const std::string& filepath) const
{
    if (filepath.empty())
        return std::string();
    const std::string base = getBaseFileName(filepath);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::string();
    std::string exten = base.substr(dot + 1);
    for (char& c : exten)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return exten;
}

std::string ZyDir::findFile(const std::string& filename, const std::string& searchPath1,
                            const std::string& searchPath2, const std::string& searchPath3) const
{
    return findFile(filename, std::vector<std::string>{searchPath1, searchPath2, searchPath3});
}

std::string ZyDir::findFile(const std::string& filename, const std::vector<std::string>& search_paths) const
{
    for (const std::string& dir : search_paths)
    {
        if (dir.empty())
            continue;
        std::string candidate = dir;
        if (!filename.empty())
            candidate += mDirDelimiter + filename;
        if (fileExists(candidate))
            return candidate;
    }
    return std::string();
}

std::string ZyDir::getTempFilename() const
{
    return add(mTempDir, ZyUUID::generateNewID().asString() + ".tmp");
}

std::string ZyDir::getScrubbedFileName(std::string_view text)
{
    static constexpr std::string_view illegal("\\/:*?\"<>|\0", 10);
    std::string name(text);
    for (char& c : name)
    {
        if (illegal.find(c) != std::string_view::npos)
            c = '_';
    }
    // ".." anywhere, and a name that is a lone ".", would lead out of or back to the folder
    // the name is joined to.
    for (std::size_t pos = name.find(".."); pos != std::string::npos; pos = name.find("..", pos))
        name.replace(pos, 2, "__");
    if (name == ".")
        name = "_";
    return name;
}

std::string ZyDir::getDumpLogsDirPath(const std::string& file_name)
{
    return gDirUtilp->getExpandedFilename(ZY_PATH_LOGS, "dump_logs", file_name);
}

std::string ZyDir::accountDirName(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == ' ')
            c = '_';
    }
    return getScrubbedFileName(folded);
}

const std::string& ZyDir::getQuorinUserDir() const
{
    if (mQuorinUserDir.empty())
    {
        ZY_DEBUGS() << "getQuorinUserDir() called early, we don't have the user name yet - returning empty "
                       "string to caller"
                    << ZY_ENDL;
    }
    return mQuorinUserDir;
}

void ZyDir::setQuorinUserDir(const std::string& name)
{
    if (name.empty())
    {
        ZY_ERRS() << "NULL name for ZyDir::setQuorinUserDir" << ZY_ENDL;
    }
    mQuorinUserDir = add(mOSUserAppDir, accountDirName(name));
    dumpCurrentDirectories(ZyError::LEVEL_DEBUG);
}

void ZyDir::setChatLogsDir(const std::string& path)
{
    if (path.empty())
    {
        ZY_WARNS() << "Invalid name for ZyDir::setChatLogsDir" << ZY_ENDL;
        return;
    }
    mChatLogsDir = path;
}

void ZyDir::setPerAccountChatLogsDir(const std::string& name)
{
    if (name.empty())
    {
        ZY_ERRS() << "NULL name for ZyDir::setPerAccountChatLogsDir" << ZY_ENDL;
    }
    mUserName = accountDirName(name);
    updatePerAccountChatLogsDir();
}

void ZyDir::updatePerAccountChatLogsDir()
{
    mPerAccountChatLogsDir = add(mChatLogsDir, mUserName);
}

std::string ZyDir::getCacheDir(bool get_default) const
{
    if (!mCacheDir.empty() && !get_default)
        return mCacheDir;
    if (!mOSCacheDir.empty())
        return add(mOSCacheDir, "Orvanta");
    if (mOSUserAppDir.empty())
        return "data";
    return add(mOSUserAppDir, "cache");
}

bool ZyDir::setCacheDir(const std::string& path)
{
    if (path.empty())
    {
        mCacheDir.clear();
        return true;
    }
    (void)ZyFile::mkdir(path, 0700);
    const std::string probe = add(path, "temp");
    std::FILE* file = ZyFile::fopen(probe, "wt");
    if (!file)
        return false;
    ZyFile::close(file);
    (void)ZyFile::remove(probe);
    mCacheDir = path;
    return true;
}

void dir_exists_or_crash(const std::string& dir_name)
{
    struct stat dir_stat;
    if (ZyFile::stat(dir_name, &dir_stat) != 0)
    {
        if (errno == ENOENT)
        {
            if (ZyFile::mkdir(dir_name, 0700) != 0)
            {
                ZY_ERRS() << "Unable to create directory: " << dir_name << ZY_ENDL;
            }
        }
        else
        {
            ZY_ERRS() << "Unable to stat: " << dir_name << " errno = " << errno << ZY_ENDL;
        }
    }
    else if (!S_ISDIR(dir_stat.st_mode))
    {
        ZY_ERRS() << "Data directory collision: " << dir_name << ZY_ENDL;
    }
}

const std::string& ZyDir::getDumpDir() const
{
    if (sDumpDir.empty())
    {
        sDumpDir = getExpandedFilename(ZY_PATH_LOGS, "") + "dump-" + ZyUUID::generateNewID().asString();
        dir_exists_or_crash(sDumpDir);
    }
    return sDumpDir;
}

std::vector<std::string> ZyDir::getFilesInDir(const std::string& dirname) const
{
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::is_directory(dirname, ec))
        return files;
    // A folder that cannot be read, or fails part-way, lists what was read before the error.
    for (fs::directory_iterator it(dirname, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code type_ec;
        if (fs::is_regular_file(it->path(), type_ec))
            files.push_back(it->path().filename().string());
    }
    return files;
}

std::uint32_t ZyDir::deleteFilesInDir(const std::string& dirname, const std::string& mask)
{
    if (!mask.empty() && mask.compare(0, mDirDelimiter.size(), mDirDelimiter) == 0)
    {
        ZY_WARNS() << "Invalid file mask: " << mask << ZY_ENDL;
    }

    std::uint32_t count = 0;
    ZyDirIterator iter(dirname, mask);
    std::string filename;
    while (iter.next(filename))
    {
        const std::string fullpath = add(dirname, filename);
        if (ZyFile::isdir(fullpath))
        {
            ++count;
            continue;
        }
        int retry_count = 0;
        while (ZyFile::remove(fullpath) != 0)
        {
            ++retry_count;
            ZY_WARNS() << "Problem removing " << fullpath << " - errorcode: " << errno << " attempt "
                       << retry_count << ZY_ENDL;
            if (retry_count >= 5)
            {
                ZY_WARNS() << "Failed to remove " << fullpath << ZY_ENDL;
                return count;
            }
            ms_sleep(100);
        }
        if (retry_count)
        {
            ZY_WARNS() << "Successfully removed " << fullpath << ZY_ENDL;
        }
        ++count;
    }
    return count;
}

std::uint32_t ZyDir::deleteDirAndContents(const std::string& dir_name)
{
    std::error_code ec;
    const fs::path dir(dir_name);
    std::uint32_t removed = 0;
    if (!fs::exists(fs::symlink_status(dir, ec)))
        return 0;
    if (fs::is_directory(fs::symlink_status(dir, ec)) && fs::is_empty(dir, ec))
    {
        fs::remove(dir, ec);
    }
    else
    {
        const std::uintmax_t count = fs::remove_all(dir, ec);
        if (!ec)
            removed = static_cast<std::uint32_t>(count);
    }
    if (ec)
    {
        ZY_WARNS() << "Failed to delete " << dir_name << " with error " << ec.message() << ZY_ENDL;
        return 0;
    }
    return removed;
}

void ZyDir::dumpCurrentDirectories(ZyError::ELevel level)
{
    ZY_VLOGS(level, "AppInit", "Directories") << "Current Directories:" << ZY_ENDL;
    const std::pair<const char*, std::string> rows[] = {
        {"CurPath", getCurPath()},
        {"AppName", mAppName},
        {"ExecutableFilename", mExecutableFilename},
        {"ExecutableDir", mExecutableDir},
        {"ExecutablePathAndName", mExecutablePathAndName},
        {"WorkingDir", mWorkingDir},
        {"AppRODataDir", mAppRODataDir},
        {"OSUserDir", mOSUserDir},
        {"OSUserAppDir", mOSUserAppDir},
        {"QuorinUserDir", getQuorinUserDir()},
        {"TempDir", mTempDir},
        {"CAFile", mCAFile},
        {"SkinBaseDir", mSkinBaseDir},
        {"SkinDir", mSkinDir},
    };
    for (const auto& [label, value] : rows)
    {
        std::string prefix = std::string("  ") + label + ":";
        if (prefix.size() < 25)
            prefix.resize(25, ' ');
        ZY_VLOGS(level, "AppInit", "Directories") << prefix << value << ZY_ENDL;
    }
}

// ---- Skin and language lookup ----

namespace {

// Subdirectories whose files never come in language folders.
const std::set<std::string> sUnlocalized = {ZyDir::SKINBASE, ZyDir::TEXTURES};
// Subdirectory -> the name of its default-language folder, or empty when not localised. Filled
// once per subdirectory on its first lookup and never changed.
std::map<std::string, std::string> sLocalized;

} // namespace

void ZyDir::setSkinFolder(const std::string& skin_folder, const std::string& language)
{
    ZY_DEBUGS("ZyDir") << "Setting skin '" << skin_folder << "', language '" << language << "'" << ZY_ENDL;
    mSkinFolder = skin_folder;
    mLanguage = language;
    mSearchSkinDirs.clear();

    mDefaultSkinDir = add(mSkinBaseDir, "default");
    addSearchSkinDir(mDefaultSkinDir);
    mSkinDir = add(mSkinBaseDir, skin_folder);
    addSearchSkinDir(mSkinDir);

    mUserSkinDir = add(mOSUserAppDir, "skins");
    mUserDefaultSkinDir = add(mUserSkinDir, "default");
    append(mUserSkinDir, skin_folder);
    addSearchSkinDir(mUserDefaultSkinDir);
    addSearchSkinDir(mUserSkinDir);
}

void ZyDir::addSearchSkinDir(const std::string& skindir)
{
    for (const std::string& dir : mSearchSkinDirs)
    {
        if (dir == skindir)
            return;
    }
    ZY_DEBUGS("ZyDir") << "search skin: '" << skindir << "'" << ZY_ENDL;
    mSearchSkinDirs.push_back(skindir);
}

std::vector<std::string> ZyDir::findSkinnedFilenames(const std::string& subdir, const std::string& filename,
                                                     ESkinConstraint constraint) const
{
    ZY_DEBUGS("ZyDir") << "subdir '" << subdir << "', filename '" << filename << "', constraint "
                       << (constraint == CURRENT_SKIN ? "CURRENT_SKIN" : "ALL_SKINS") << ZY_ENDL;

    std::vector<std::string> results;
    if (filename.find("..") != std::string::npos)
    {
        ZY_WARNS("ZyDir") << "Ignoring potentially relative filename '" << filename << "'" << ZY_ENDL;
        return results;
    }

    auto found = sLocalized.find(subdir);
    if (found == sLocalized.end())
    {
        std::string default_language;
        if (!sUnlocalized.count(subdir))
        {
            const std::string subdir_path = add(mDefaultSkinDir, subdir);
            if (fileExists(add(subdir_path, "en")))
                default_language = "en";
            else if (fileExists(add(subdir_path, "en-us")))
                default_language = "en-us";
        }
        found = sLocalized.emplace(subdir, default_language).first;
    }

    std::vector<std::string> languages;
    if (found->second.empty())
    {
        languages.emplace_back();
    }
    else
    {
        languages.push_back(found->second);
        if (mLanguage != found->second)
            languages.push_back(mLanguage);
    }

    if (constraint != CURRENT_SKIN)
    {
        walkSearchSkinDirs(subdir, languages, filename,
                           [&results](const std::string&, const std::string& path) { results.push_back(path); });
    }
    else
    {
        std::map<std::string, std::string> by_language;
        walkSearchSkinDirs(subdir, languages, filename,
                           [&by_language](const std::string& language, const std::string& path)
                           { by_language[language] = path; });
        for (const std::string& language : languages)
        {
            const auto path = by_language.find(language);
            if (path != by_language.end())
                results.push_back(path->second);
        }
    }

    std::string listed;
    for (const std::string& path : results)
        listed += (listed.empty() ? "'" : ", '") + path + "'";
    ZY_DEBUGS("ZyDir") << listed << ZY_ENDL;
    return results;
}

std::string ZyDir::findSkinnedFilename(const std::string& subdir, const std::string& filename,
                                       ESkinConstraint constraint) const
{
    const std::vector<std::string> found = findSkinnedFilenames(subdir, filename, constraint);
    return found.empty() ? std::string() : found.back();
}

std::string ZyDir::findSkinnedFilenameBaseLang(const std::string& subdir, const std::string& filename,
                                               ESkinConstraint constraint) const
{
    const std::vector<std::string> found = findSkinnedFilenames(subdir, filename, constraint);
    return found.empty() ? std::string() : found.front();
}
