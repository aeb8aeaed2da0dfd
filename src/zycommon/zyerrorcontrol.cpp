// The log's configuration document and the control file that carries it.
#include "zyerrorcontrol.h"

#include "zyerror.h"
#include "zysd.h"

namespace
{
void setLevels(void (*set)(const std::string&, ZyError::ELevel), const ZySD& names,
               ZyError::ELevel level)
{
    for (auto it = names.beginArray(), end = names.endArray(); it != end; ++it)
        set(it->asString(), level);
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
} // namespace ZyError
