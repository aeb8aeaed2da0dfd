// Start-up of the log for the application and its configuration document: the default level,
// two global flags and per-function, class, file and tag levels, read from the log control file
// and re-applied whenever that file changes.
#pragma once

#include <string>

class ZySD;

namespace ZyError
{
/// Applies a configuration document: the per-name levels and once-only counts start afresh.
void configure(const ZySD& config);

/// Starts the log: fresh configuration at INFO with UTC times, standard error when asked and it
/// is a terminal or a pipe, and the control file "logcontrol-dev.xml" from the user directory
/// when it exists, else "logcontrol.xml" from the application directory, checked every 5 s.
void initForApplication(const std::string& userDir, const std::string& appDir, bool logToStderr);
} // namespace ZyError
