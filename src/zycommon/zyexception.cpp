// Stack traces for thrown exceptions and the reports of exceptions caught by catch-all handlers.
#include "zyexception.h"

#include "zyerror.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/stacktrace.hpp>

#include <sstream>

namespace
{
constexpr std::size_t kMaxFrames = 100;

// One variable-level statement for both reports, so both read as this function in the log.
void log_unhandled_exception_(ZyError::ELevel level, const char* file, int line,
                              const char* function, const std::string& context)
{
    std::ostringstream message;
    message << ZyError::abbreviateFile(file) << "(" << line << "): Unhandled exception caught in "
            << function;
    if (!context.empty())
        message << ": " << context;
    message << ":\n" << boost::current_exception_diagnostic_information(true);
    ZY_VLOGS(level, "ZyException") << message.str() << ZY_ENDL;
}
} // namespace

__attribute__((noinline)) void annotate_exception_(boost::exception& exception)
{
    // Skip one frame: this function.
    exception << errinfo_stacktrace_(boost::stacktrace::stacktrace(1, kMaxFrames));
}

void log_unhandled_exception_(const char* file, int line, const char* function,
                              const std::string& context)
{
    log_unhandled_exception_(ZyError::LEVEL_WARN, file, line, function, context);
}

void crash_on_unhandled_exception_(const char* file, int line, const char* function,
                                   const std::string& context)
{
    log_unhandled_exception_(ZyError::LEVEL_ERROR, file, line, function, context);
}
