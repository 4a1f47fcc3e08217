// The one check-report-return family of the engine. A failed check reports
// through the engine log with this source file and line and returns a value
// the caller can handle, so a running program keeps running.
//
//   ORVIX_CHECK(cond, retval, fmt, ...)     bad outside data or a failing call
//   ORVIX_CHECK_VOID(cond, fmt, ...)        the same in a function returning void
//   ORVIX_PRECONDITION(cond, retval, fmt, ...)  a programmer's mistake: asserts in
//                                           debug builds, reports and returns in release
//   OrvixFatal(fmt, ...)                    unrecoverable: report, then end the process
#pragma once

#include <cassert>

void OrvixReportCheckFailure(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void OrvixFatalAt(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#define ORVIX_CHECK(cond, retval, ...)                                   \
    do                                                                   \
    {                                                                    \
        if (!(cond)) [[unlikely]]                                        \
        {                                                                \
            OrvixReportCheckFailure(__FILE__, __LINE__, __VA_ARGS__);    \
            return retval;                                               \
        }                                                                \
    } while (0)

#define ORVIX_CHECK_VOID(cond, ...)                                      \
    do                                                                   \
    {                                                                    \
        if (!(cond)) [[unlikely]]                                        \
        {                                                                \
            OrvixReportCheckFailure(__FILE__, __LINE__, __VA_ARGS__);    \
            return;                                                      \
        }                                                                \
    } while (0)

#ifdef NDEBUG
#define ORVIX_PRECONDITION(cond, retval, ...) ORVIX_CHECK(cond, retval, __VA_ARGS__)
#else
#define ORVIX_PRECONDITION(cond, retval, ...)                            \
    do                                                                   \
    {                                                                    \
        if (!(cond)) [[unlikely]]                                        \
        {                                                                \
            OrvixReportCheckFailure(__FILE__, __LINE__, __VA_ARGS__);    \
            assert(!"precondition failed: " #cond);                      \
            return retval;                                               \
        }                                                                \
    } while (0)
#endif

#define OrvixFatal(...) OrvixFatalAt(__FILE__, __LINE__, __VA_ARGS__)
