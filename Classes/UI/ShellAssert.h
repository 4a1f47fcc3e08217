// Programming errors of the shell: the failed assertion's text is printed
// with the shell source it belongs to and its line, then the process stops
// (abnormal termination). Never used for outside input.
#pragma once

[[noreturn]] void ShellAssertionFailure(const char* source, int line, const char* message);

#define ORVIX_SHELL_ASSERT(condition, source, message)                                 \
    do                                                                                 \
    {                                                                                  \
        if (!(condition)) [[unlikely]]                                                 \
            ShellAssertionFailure(source, __LINE__, message);                          \
    } while (0)
