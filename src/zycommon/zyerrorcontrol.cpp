// The log's configuration document and the control file that carries it.
#include "zyerrorcontrol.h"

#include "zyerror.h"
#include "zyfile.h"
#include "zylivefile.h"
#include "zysd.h"
#include "zysdserialize.h"

#include <cerrno>
#include <fstream>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr float kControlFileCheckPeriod = 5.0f;

void setLevels(void (*set)(const std::string&, ZyError::ELevel), const ZySD& names,
               ZyError::ELevel level)
{
    for (auto it = names.beginArray(), end = names.endArray(); it != end; ++it)
        set(it->asString(), level);
}

class LogControlFile : public ZyLiveFile
{
    ZY_LOG_CLASS(LogControlFile);

public:
    explicit LogControlFile(const std::string& filename)
        : ZyLiveFile(filename, kControlFileCheckPeriod)
    {
    }

protected:
    bool loadFile() override
    {
        const std::string name = filename();
        std::ifstream file(name);
        if (!file.is_open())
        {
            ZY_WARNS() << name << " failed to open file; not changing configuration" << ZY_ENDL;
            return false;
        }
        ZySD config;
        if (ZySDSerialize::fromXMLEmbedded(config, file, true) < 0)
        {
            ZY_WARNS() << name << " parcing error; not changing configuration" << ZY_ENDL;
            return false;
        }
        if (!config.isMap() || config.size() == 0)
        {
            ZY_WARNS() << name
                       << " missing, ill-formed, or simply undefined content; not changing "
                          "configuration"
                       << ZY_ENDL;
            return false;
        }
        ZyError::configure(config);
        ZY_INFOS("LogControlFile") << "logging reconfigured from " << name << ZY_ENDL;
        return true;
    }
};

// Made at start-up and kept to the end of the process (never destroyed, so its event timer is
// never torn down during static destruction).
LogControlFile* gControlFile = nullptr;

bool shouldLogToStderr()
{
    if (isatty(STDERR_FILENO))
        return true;
    struct stat status;
    if (fstat(STDERR_FILENO, &status) != 0)
    {
        const int error = errno;
        std::cerr << "shouldLogToStderr: fstat(" << STDERR_FILENO << ") failed, errno " << error
                  << std::endl;
        return false;
    }
    return S_ISFIFO(status.st_mode);
}
} // namespace

namespace ZyError
{
void configure(const ZySD& config)
{
    clearLevelMaps();
    setDefaultLevel(decodeLevel(config["default-level"].asString()));
    if (config.has("log-always-flush"))
        setAlwaysFlush(config["log-always-flush"].asBoolean());
    if (config.has("enabled-log-types-mask"))
        setEnabledLogTypesMask(static_cast<std::uint32_t>(config["enabled-log-types-mask"].asInteger()));

    const ZySD& settings = config["settings"];
    if (!settings.isArray())
        return;
    for (auto it = settings.beginArray(), end = settings.endArray(); it != end; ++it)
    {
        const ZySD& entry = *it;
        if (!entry.isMap() || entry.size() == 0)
            continue;
        const ELevel level = decodeLevel(entry["level"].asString());
        setLevels(&setFunctionLevel, entry["functions"], level);
        setLevels(&setClassLevel, entry["classes"], level);
        setLevels(&setFileLevel, entry["files"], level);
        setLevels(&setTagLevel, entry["tags"], level);
    }
}

void initForApplication(const std::string& userDir, const std::string& appDir, bool logToStderr)
{
    resetConfiguration();
    setDefaultLevel(LEVEL_INFO);
    setAlwaysFlush(true);
    setEnabledLogTypesMask(0xFFFFFFFF);
    setTimeFunction(&utcTime);

    if (logToStderr && shouldLogToStderr())
        ZyError::logToStderr();

    // The choice is made once: a developer file created later is not noticed.
    std::string name = userDir + "/logcontrol-dev.xml";
    struct stat status;
    if (ZyFile::stat(name, &status) != 0)
        name = appDir + "/logcontrol.xml";

    delete gControlFile;
    gControlFile = new LogControlFile(name);
    (void)gControlFile->checkAndReload();
    gControlFile->addToEventTimer();
}
} // namespace ZyError
