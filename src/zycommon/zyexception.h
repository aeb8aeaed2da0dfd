// The bases of the program's exceptions, the stack trace attached to every exception it throws,
// and the log reports of exceptions that reach a catch-all handler.
//
//   ZY_THROW(ZyContinueError("transfer abandoned"));
//   catch (...) { ZY_LOG_UNHANDLED_EXCEPTION("worker loop"); }
#pragma once

#include <stdexcept>
#include <string>

// Every file that prints a trace must use the same back end: libbacktrace, which reads the debug
// information so that frames carry function, file and line.
#ifndef BOOST_STACKTRACE_USE_BACKTRACE
#define BOOST_STACKTRACE_USE_BACKTRACE
#endif
#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>
#include <boost/stacktrace/stacktrace_fwd.hpp>
#include <boost/throw_exception.hpp>

/// Base of the program's exceptions: a message (what()) plus attached error information.
class ZyException : public std::runtime_error, public boost::exception
{
public:
    explicit ZyException(const std::string& what) : std::runtime_error(what) {}
};

/// An error after which the program can go on: thrown to abandon an operation or a coroutine.
class ZyContinueError : public ZyException
{
public:
    using ZyException::ZyException;
};

/// The error information holding the stack trace captured when an exception was thrown.
typedef boost::error_info<struct errinfo_stacktrace_tag, boost::stacktrace::stacktrace>
    errinfo_stacktrace_;

/// Attaches the current stack trace (at most 100 frames, this function's own left out).
void annotate_exception_(boost::exception& exception);

/// Report of the exception being handled, from inside a catch-all handler, at WARN level.
void log_unhandled_exception_(const char* file, int line, const char* function,
                              const std::string& context);
/// The same report at ERROR level: it ends the process unless the log skips the statement.
void crash_on_unhandled_exception_(const char* file, int line, const char* function,
                                   const std::string& context);

/// Throws the exception with a stack trace and the place of the throw attached.
#define ZY_THROW(exception)                                                                          \
    do                                                                                               \
    {                                                                                                \
        auto _zy_exception = (exception);                                                            \
        annotate_exception_(_zy_exception);                                                          \
        boost::throw_exception(_zy_exception, BOOST_CURRENT_LOCATION);                               \
    } while (0)

#define ZY_LOG_UNHANDLED_EXCEPTION(context)                                                          \
    log_unhandled_exception_(__FILE__, __LINE__, __PRETTY_FUNCTION__, context)
#define ZY_CRASH_ON_UNHANDLED_EXCEPTION(context)                                                     \
    crash_on_unhandled_exception_(__FILE__, __LINE__, __PRETTY_FUNCTION__, context)
